// Blob references in documents ("blob:" or sealed "eblob:" plus the SHA-256
// of the stored bytes), the file type lists and the sniffing of file types.

export const SEALED_FILE_TYPE = "application/vnd.norvane.sealed";
export const DEFAULT_FILE_TYPE = "application/octet-stream";

export const INSERTABLE_IMAGE_TYPES = ["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"] as const;
export const PLAYABLE_MEDIA_TYPES = [
  "audio/mpeg",
  "audio/mp4",
  "audio/wav",
  "audio/ogg",
  "audio/flac",
  "video/mp4",
  "video/webm",
] as const;

export interface ParsedBlobRef {
  hash: string;
  sealed: boolean;
}

/** What storing a file gives back; the uploader adds `src`, the reference text. */
export interface BlobRefRecord {
  hash: string;
  mime: string;
  size: number;
  src?: string;
}

const REF = /^(e?)blob:([0-9a-f]{64})$/;

/** The hash and kind of a reference, or null when the text is not one. */
export function parseBlobRef(text: unknown): ParsedBlobRef | null {
  if (typeof text !== "string") return null;
  const m = REF.exec(text);
  return m ? { hash: m[2], sealed: m[1] === "e" } : null;
}

export function blobRefText(hash: string, sealed = false): string {
  return `${sealed ? "e" : ""}blob:${hash}`;
}

/** A size in MiB with one decimal, as the size messages show it. */
export function mebibytes(bytes: number): string {
  return (bytes / 1048576).toFixed(1);
}

function ascii(b: Uint8Array, from: number, length: number): string {
  let s = "";
  for (let i = from; i < from + length && i < b.length; i++) s += String.fromCharCode(b[i]);
  return s;
}

const startsWith = (b: Uint8Array, bytes: readonly number[]) => bytes.every((v, i) => b[i] === v);

const MP4_BRANDS = new Set(["isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1", "M4V ", "dash", "mmp4"]);

function isoType(brand: string): string {
  if (brand === "avif" || brand === "avis") return "image/avif";
  if (brand === "M4A " || brand === "M4B ") return "audio/mp4";
  if (MP4_BRANDS.has(brand)) return "video/mp4";
  return DEFAULT_FILE_TYPE;
}

/** The file type the first bytes of a file show (64 are enough). */
export function sniffFileType(head: Uint8Array): string {
  const b = head;
  if (startsWith(b, [0xff, 0xd8, 0xff])) return "image/jpeg";
  if (startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "image/png";
  const six = ascii(b, 0, 6);
  if (six === "GIF87a" || six === "GIF89a") return "image/gif";
  const four = ascii(b, 0, 4);
  if (four === "RIFF" && ascii(b, 8, 4) === "WEBP") return "image/webp";
  if (four === "RIFF" && ascii(b, 8, 4) === "WAVE") return "audio/wav";
  if (ascii(b, 4, 4) === "ftyp") return isoType(ascii(b, 8, 4));
  if (four === "OggS") return "audio/ogg";
  if (four === "fLaC") return "audio/flac";
  if (ascii(b, 0, 5) === "%PDF-") return "application/pdf";
  if (ascii(b, 0, 3) === "ID3") return "audio/mpeg";
  if (b.length >= 2 && b[0] === 0xff && (b[1] & 0xe0) === 0xe0) return b[1] & 0x06 ? "audio/mpeg" : DEFAULT_FILE_TYPE;
  if (startsWith(b, [0x1a, 0x45, 0xdf, 0xa3]) && ascii(b, 4, b.length - 4).includes("webm")) return "video/webm";
  return DEFAULT_FILE_TYPE;
}
