// File sizes, kinds and the state line of attachment cards.
import { PLAYABLE_MEDIA_TYPES } from "@/store/blob-ref";
import type { FileStateInfo } from "../hostCallbacks";

/** Below 1024 bytes "N B"; else KB, MB or GB on powers of 1024, one decimal below 100 and none above. */
export function formatFileSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const shown = value < 100 ? value.toFixed(1) : Math.round(value).toString();
  // 99.95 rounds to "100.0": shown without the decimal.
  return `${shown === "100.0" ? "100" : shown} ${units[unit]}`;
}

export type FileKind = "audio" | "video" | "image" | "document" | "file";

export function fileKind(mime: string): FileKind {
  if (mime.startsWith("audio/")) return "audio";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("image/")) return "image";
  if (mime === "application/pdf" || mime.startsWith("text/")) return "document";
  return "file";
}

export type AttachmentStatus =
  | "missing"
  | "none"
  | "uploading"
  | "offline"
  | "retrying"
  | "paused"
  | "failed"
  | "local"
  | "notOnServer"
  | "notDownloaded";

/** The card's state and its text: the first condition that holds. */
export function attachmentState(
  state: FileStateInfo | null,
  foundMissing: boolean,
  now: number,
  formatTime: (at: number) => string = (at) => new Date(at).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }),
): { status: AttachmentStatus; text: string | null } {
  if (foundMissing) return { status: "missing", text: "File missing" };
  if (!state) return { status: "none", text: null };
  const upload = state.upload;
  if (upload !== "none") {
    switch (upload.state) {
      case "queued":
      case "uploading":
        return { status: "uploading", text: "Uploading…" };
      case "offline":
        return { status: "offline", text: "Waiting for connection" };
      case "retrying":
        return { status: "retrying", text: `Upload failed · ${upload.retryAt > now ? formatTime(upload.retryAt) : "retrying…"}` };
      case "paused":
        return { status: "paused", text: upload.message || "Uploads are paused" };
      case "failed":
        return { status: "failed", text: upload.message || "Upload failed" };
    }
  }
  if (state.local) return { status: "local", text: "On this device" };
  if (state.onServer === "no") return { status: "notOnServer", text: "File missing" };
  return { status: "notDownloaded", text: "Not downloaded" };
}

export function isPlayable(mime: string): boolean {
  return (PLAYABLE_MEDIA_TYPES as readonly string[]).includes(mime);
}
