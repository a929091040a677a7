// The texts of files that could not upload: refusals, pauses, retry details,
// counts, kinds of files and the name a saved local copy gets.
import type { Pause, Refusal } from "@/sync/uploads/blob-upload-queue";

/** "Too large for this server (limit 20 MB)" and the other refusal texts. */
export function refusalText(refusal: Pick<Refusal, "status" | "code">, fileLimit: number): string {
  if (refusal.status === 413) return `Too large for this server (limit ${Math.round(fileLimit / 1048576)} MB)`;
  if (refusal.status === 415) return "This server only accepts images";
  return "The server refused this file";
}

export function pauseText(pause: Pause): string {
  const why =
    pause.code === "QUOTA_EXCEEDED"
      ? "storage full"
      : pause.code === "ACCOUNT_SUSPENDED"
        ? "account suspended"
        : pause.status === 403
          ? "you can't add files to this workspace"
          : "the server is not taking files right now";
  return `Uploads are paused: ${why}`;
}

/** Why the last attempt failed, or null when the device was offline. */
export function retryDetail(attempt: { status: number; code?: string }): string | null {
  if (!attempt.status) return null;
  if (attempt.code === "STORAGE_UNAVAILABLE") return "The server's file storage isn't working";
  if (attempt.status === 429) return "Server busy";
  if (attempt.status >= 500) return `Server error (${attempt.status})`;
  return `The server answered ${attempt.status}`;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const refusedCountText = (n: number) => `${plural(n, "file", "files")} couldn't upload`;
export const uploadingCountText = (n: number) => `Uploading ${plural(n, "file", "files")}…`;
export const failingCountText = (n: number) => `${plural(n, "upload", "uploads")} failing`;

const EXTENSIONS: Record<string, string> = {
  "image/jpeg": "jpg",
  "image/png": "png",
  "image/webp": "webp",
  "image/gif": "gif",
  "image/avif": "avif",
  "image/heic": "heic",
  "image/svg+xml": "svg",
  "application/pdf": "pdf",
  "application/zip": "zip",
  "text/plain": "txt",
};

/** "1a2b3c4d.png": the first 8 characters of the hash and an extension for the type. */
export function savedCopyName(hash: string, mime: string | undefined): string {
  const type = (mime ?? "").toLowerCase();
  const subtype = type.split("/")[1] ?? "";
  const ext = EXTENSIONS[type] ?? (/^[a-z0-9]{1,8}$/.test(subtype) ? subtype : "bin");
  return `${hash.slice(0, 8)}.${ext}`;
}

const KINDS: Record<string, string> = {
  "image/png": "PNG image",
  "image/jpeg": "JPEG image",
  "image/webp": "WebP image",
  "image/gif": "GIF image",
  "image/svg+xml": "SVG image",
  "application/pdf": "PDF document",
  "application/zip": "ZIP archive",
  "text/plain": "Text file",
};

/** How a kind of file is named on the Storage and Sync pages. */
export function fileKindName(mime: string | null | undefined): string {
  if (!mime) return "File";
  return KINDS[mime] ?? (mime.startsWith("image/") ? "Image" : mime);
}
