// The files an export carries: every blob reference met once by its hash,
// with the best name seen, and the archive path each stored file gets.

import { parseBlobRef } from "@/store/blob-ref";
import { cleanFileName, type UniqueNames } from "@/content/transfer/file-names";
import type { JsonNode } from "@/content/blocks/types";

export interface FileEntry {
  hash: string;
  name?: string;
  priority: number;
  sealed: boolean;
  /** The archive path once stored. */
  path?: string;
}

/** Collects references; a later mention renames an entry only with a better name. */
export class FileCollector {
  readonly entries = new Map<string, FileEntry>();

  add(ref: unknown, name: string | undefined, priority: number): void {
    const parsed = parseBlobRef(ref);
    if (!parsed) return;
    const found = this.entries.get(parsed.hash);
    const named = name && name.trim() !== "" ? name.trim() : undefined;
    if (!found) {
      this.entries.set(parsed.hash, { hash: parsed.hash, name: named, priority: named ? priority : 0, sealed: parsed.sealed });
      return;
    }
    if (parsed.sealed) found.sealed = true;
    if (named && (!found.name || priority > found.priority)) {
      found.name = named;
      found.priority = priority;
    }
  }

  /** Pictures (by their alt text) and attachments (by their name) in a block tree. */
  addTree(tree: JsonNode): void {
    const walk = (node: JsonNode) => {
      const a = node.attrs ?? {};
      if (node.type === "image") this.add(a.src, typeof a.alt === "string" ? a.alt : undefined, 2);
      else if (node.type === "attachment") this.add(a.src, typeof a.name === "string" ? a.name : undefined, 3);
      for (const child of node.content ?? []) walk(child);
    };
    walk(tree);
  }
}

const TYPE_EXTENSIONS: Record<string, string> = {
  "image/jpeg": "jpg",
  "image/png": "png",
  "image/webp": "webp",
  "image/gif": "gif",
  "image/avif": "avif",
  "image/svg+xml": "svg",
  "audio/mpeg": "mp3",
  "audio/mp4": "m4a",
  "audio/wav": "wav",
  "audio/x-wav": "wav",
  "audio/ogg": "ogg",
  "audio/flac": "flac",
  "video/mp4": "mp4",
  "video/webm": "webm",
  "application/pdf": "pdf",
  "application/zip": "zip",
  "text/plain": "txt",
  "text/csv": "csv",
  "text/markdown": "md",
  "application/json": "json",
};

/** "assets/" + the hash's first 8 characters + "-" + the name's stem + the extension, unique in the archive. */
export function assetPath(names: UniqueNames, entry: FileEntry, mime: string): string {
  const name = entry.name ?? "";
  const dot = name.lastIndexOf(".");
  const ownExtension = dot > 0 ? name.slice(dot + 1) : "";
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = /^[A-Za-z0-9]{1,10}$/.test(ownExtension)
    ? ownExtension.toLowerCase()
    : (TYPE_EXTENSIONS[mime.split(";")[0].trim().toLowerCase()] ?? "bin");
  const prefix = cleanFileName(entry.hash.slice(0, 8), "blob");
  const cleanStem = cleanFileName(stem, "file").slice(0, 75);
  return `assets/${names.file("assets", `${prefix}-${cleanStem}`, `.${extension}`)}`;
}
