// One status of a workspace's synchronisation, and the text the sidebar shows for it.
import { failingCountText, refusedCountText, uploadingCountText } from "@/sync/uploads/blob-failures-logic";

export type SyncStatus = "connecting" | "syncing" | "synced" | "offline" | "unauthorized" | "tooOld" | "paused-suspended" | "error";

export interface StatusInputs {
  unauthorized: boolean;
  tooOld: boolean;
  paused: "suspended" | null;
  online: boolean;
  socket: "connecting" | "connected" | "disconnected";
  failures: number;
  errors: number;
  /** A background pass runs, or a provider has not synced or holds unacknowledged updates. */
  busy: boolean;
}

export function computeStatus(s: StatusInputs): SyncStatus {
  if (s.unauthorized) return "unauthorized";
  if (s.tooOld) return "tooOld";
  if (s.paused === "suspended") return "paused-suspended";
  if (!s.online) return "offline";
  if (s.socket === "connected") return s.errors > 0 ? "error" : s.busy ? "syncing" : "synced";
  return s.failures === 0 ? "connecting" : "offline";
}

export type StatusTone = "ok" | "busy" | "idle" | "warn" | "danger";

/** What the upload queue adds to the status: its pause and counts. */
export interface UploadStatusInputs {
  paused: { status: number; code?: string } | null;
  counts: { uploading: number; retrying: number; failed: number; queued: number };
}

export function statusText(status: SyncStatus, pages = 0, uploads?: UploadStatusInputs | null): { text: string; tone: StatusTone; opensSync?: true } {
  if (uploads && (status === "synced" || status === "syncing")) {
    const { paused, counts } = uploads;
    if (paused) return { text: paused.code === "QUOTA_EXCEEDED" ? "Uploads paused: storage full" : "Uploads paused", tone: "warn" };
    if (counts.retrying > 0) return { text: failingCountText(counts.retrying + counts.failed), tone: "warn", opensSync: true };
    if (counts.failed > 0) return { text: refusedCountText(counts.failed), tone: "warn", opensSync: true };
    const running = counts.uploading + counts.queued;
    if (running > 0) return { text: uploadingCountText(running), tone: "busy", opensSync: true };
  }
  switch (status) {
    case "synced":
      return { text: "Synced", tone: "ok" };
    case "syncing":
      return { text: pages > 0 ? `Syncing ${pages} ${pages === 1 ? "page" : "pages"}…` : "Syncing…", tone: "busy" };
    case "connecting":
      return { text: "Connecting…", tone: "idle" };
    case "offline":
      return { text: "Offline: changes are saved on this device", tone: "warn" };
    case "unauthorized":
      return { text: "Sign in again to sync", tone: "warn" };
    case "tooOld":
      return { text: "Update to keep syncing", tone: "warn" };
    case "paused-suspended":
      return { text: "Sync paused: account suspended", tone: "danger" };
    case "error":
      return { text: "Some pages can't sync", tone: "danger" };
  }
}

/** The engine's reconnect wait after `k` failures: between 1 s and min(30 s, 2^k s). */
export function retryDelay(k: number, r: number): number {
  return Math.round(1000 + r * (Math.min(30000, 1000 * 2 ** k) - 1000));
}
