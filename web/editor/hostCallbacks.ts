// What a host (page screen, row peek, template editors, canvas notes) can
// supply to the block editor. Every callback is optional: a feature whose
// callback is missing is hidden or says it is not available here.
import type { Awareness } from "y-protocols/awareness";
import type { CanvasFramesHost, DailyTasksHost, DatabasesHost } from "./views/embedded";
import type { EditorAiHost } from "./ai/types";

export interface EditorPresence {
  awareness: Awareness;
  colorFor(userId: string): string;
  nameFor(userId: string): string | null | undefined;
}

export interface EditorNotice {
  id?: string;
  message: string;
  kind?: "info" | "error" | "success";
}

/** How a stored file shows: loading, ready at an address, or missing ("missing": not here yet; "error": it failed). */
export type BlobUrlState = { status: "loading" } | { status: "ready"; url: string } | { status: "missing"; reason: "missing" | "error" };

/** A file stored by `uploadFile`. */
export interface StoredFileRef {
  src: string;
  name: string;
  size: number;
  mime: string;
}

/** What the host knows of a stored file (upload queue and device copy). */
export interface FileStateInfo {
  local: boolean;
  upload:
    | "none"
    | { state: "queued" | "uploading" | "offline" }
    | { state: "retrying"; retryAt: number }
    | { state: "paused" | "failed"; message?: string };
  onServer: "unknown" | "yes" | "no";
  canRemoveLocal: boolean;
}

export interface LinkPreviewData {
  title?: string | null;
  description?: string | null;
  image?: string | null;
  favicon?: string | null;
}

export interface LinkPreviewHost {
  fetch(url: string, signal: AbortSignal): Promise<LinkPreviewData | null | undefined>;
}

export interface HostCallbacks {
  pages?: unknown;
  databases?: DatabasesHost;
  canvasFrames?: CanvasFramesHost;
  dailyTasks?: DailyTasksHost;
  linkPreview?: LinkPreviewHost;
  ai?: EditorAiHost;
  onOpenPage?: (pageId: string, options?: { newTab?: boolean }) => void;
  onOpenDate?: (date: string) => void;
  onCopyBlockLink?: (blockId: string) => void;
  onMermaidConvert?: (...args: unknown[]) => unknown;
  moveBlocksToPage?: (...args: unknown[]) => unknown;
  locale?: string;
  /** Stores a picture and resolves with its reference. */
  uploadImage?: (file: File) => Promise<string>;
  uploadFile?: (file: File) => Promise<StoredFileRef>;
  /** Follows a stored file's state; returns the stop. */
  fileState?: (src: string, listener: (state: FileStateInfo) => void) => () => void;
  retryUpload?: (src: string) => void;
  /** Asks again for a stored file that is missing or failed to load. */
  refetchFile?: (src: string) => void;
  openSyncSettings?: () => void;
  openFile?: (src: string, name: string, mode?: string) => Promise<unknown>;
  removeLocalFile?: (src: string) => Promise<unknown>;
  /** Follows where a stored file (or web address) can be shown; calls back on every change, late arrivals included; returns the release. */
  resolveBlobUrl?: (src: string, listener: (state: BlobUrlState) => void) => () => void;
  openImageViewer?: (...args: unknown[]) => void;
  onPasteProgress?: (...args: unknown[]) => void;
  onNotice?: (notice: EditorNotice) => void;
  /** Asks the assistant about a set of blocks (block selection with Mod-Shift-j). */
  onAskAboutBlocks?: (blockIds: string[]) => void;
}

export type HostCallbackName = keyof HostCallbacks;
