// What a host (page screen, row peek, template editors, canvas notes) can
// supply to the block editor. Every callback is optional: a feature whose
// callback is missing is hidden or says it is not available here.
import type { Awareness } from "y-protocols/awareness";
import type { CanvasFramesHost, DailyTasksHost, DatabasesHost } from "./views/embedded";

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

export interface HostCallbacks {
  pages?: unknown;
  databases?: DatabasesHost;
  canvasFrames?: CanvasFramesHost;
  dailyTasks?: DailyTasksHost;
  linkPreview?: unknown;
  ai?: unknown;
  onOpenPage?: (pageId: string, options?: { newTab?: boolean }) => void;
  onOpenDate?: (date: string) => void;
  onCopyBlockLink?: (blockId: string) => void;
  onMermaidConvert?: (...args: unknown[]) => unknown;
  moveBlocksToPage?: (...args: unknown[]) => unknown;
  locale?: string;
  uploadImage?: (file: File) => Promise<unknown>;
  uploadFile?: (file: File) => Promise<unknown>;
  fileState?: (...args: unknown[]) => unknown;
  retryUpload?: (...args: unknown[]) => unknown;
  refetchFile?: (...args: unknown[]) => unknown;
  openSyncSettings?: () => void;
  openFile?: (src: string, name: string, mode?: string) => Promise<unknown>;
  removeLocalFile?: (src: string) => Promise<unknown>;
  resolveBlobUrl?: (src: string) => Promise<string | null> | string | null;
  openImageViewer?: (...args: unknown[]) => void;
  onPasteProgress?: (...args: unknown[]) => void;
  onNotice?: (notice: EditorNotice) => void;
  /** Asks the assistant about a set of blocks (block selection with Mod-Shift-j). */
  onAskAboutBlocks?: (blockIds: string[]) => void;
}

export type HostCallbackName = keyof HostCallbacks;
