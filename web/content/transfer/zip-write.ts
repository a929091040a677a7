// Writing ZIP archives in memory. Pictures, media and formats that are
// already compressed are stored as they are; everything else is deflated.

import { Zip, ZipDeflate, ZipPassThrough } from "fflate";
import { TransferError } from "./errors";

const STORED_EXTENSIONS = new Set(
  (
    "png jpg jpeg webp gif avif heic heif mp4 m4v mov webm mkv mp3 m4a aac ogg opus flac pdf " +
    "zip gz bz2 xz 7z rar br zst woff woff2 docx xlsx pptx epub"
  ).split(" "),
);
const STORED_IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif", "image/avif"]);
const WAV_TYPES = new Set(["audio/wav", "audio/wave", "audio/x-wav", "audio/vnd.wave"]);

/** Whether an entry of this name and type is stored without compression. */
export function isStoredEntry(path: string, type?: string): boolean {
  const mime = (type ?? "").toLowerCase().split(";")[0].trim();
  if (mime === "image/svg+xml" || mime.startsWith("text/")) return false;
  if (STORED_IMAGE_TYPES.has(mime) || mime.startsWith("video/") || mime === "application/pdf") return true;
  if (mime.startsWith("audio/") && !WAV_TYPES.has(mime)) return true;
  const base = path.slice(path.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 && STORED_EXTENSIONS.has(base.slice(dot + 1).toLowerCase());
}

export interface ZipEntryOptions {
  /** The entry's media type, when known. */
  type?: string;
  mtime?: Date;
}

const encoder = new TextEncoder();

/**
 * Small chunks (headers, small entries) are joined into parts of about this
 * size as they come: a file made of thousands of pieces costs a long stretch
 * of work at the end, when the archive becomes one file.
 */
const PART_BYTES = 262144;

/** Builds an archive entry by entry, in the order added. */
export class ZipWriter {
  private readonly parts: Uint8Array[] = [];
  private small: Uint8Array[] = [];
  private smallBytes = 0;
  private readonly zip: Zip;
  private finished = false;
  private result: Blob | null = null;
  private failure: Error | null = null;

  constructor() {
    this.zip = new Zip((error, chunk) => {
      if (error) this.failure = error;
      else this.take(chunk);
    });
  }

  private take(chunk: Uint8Array): void {
    if (chunk.byteLength >= PART_BYTES) {
      this.join();
      this.parts.push(chunk);
      return;
    }
    this.small.push(chunk);
    this.smallBytes += chunk.byteLength;
    if (this.smallBytes >= PART_BYTES) this.join();
  }

  /** The small chunks so far as one part. */
  private join(): void {
    if (this.small.length === 0) return;
    if (this.small.length === 1) this.parts.push(this.small[0]);
    else {
      const part = new Uint8Array(this.smallBytes);
      let at = 0;
      for (const c of this.small) (part.set(c, at), (at += c.byteLength));
      this.parts.push(part);
    }
    this.small = [];
    this.smallBytes = 0;
  }

  add(path: string, data: Uint8Array | string, options: ZipEntryOptions = {}): void {
    if (this.finished) throw new TransferError("invalid-zip", "Cannot add entries after finishing a ZIP archive.");
    const bytes = typeof data === "string" ? encoder.encode(data) : data;
    const mtime = options.mtime ?? new Date();
    const entry = isStoredEntry(path, options.type)
      ? new ZipPassThrough(path)
      : new ZipDeflate(path, { level: 6 });
    entry.mtime = mtime;
    this.zip.add(entry);
    entry.push(bytes, true);
    this.raise();
  }

  /** Ends the archive and returns it as a file of type application/zip. */
  finish(): Blob {
    if (this.result) return this.result;
    this.finished = true;
    this.zip.end();
    this.raise();
    this.join();
    this.result = new Blob(this.parts as BlobPart[], { type: "application/zip" });
    return this.result;
  }

  private raise(): void {
    if (this.failure) throw new TransferError("invalid-zip", this.failure.message, { cause: this.failure });
  }
}
