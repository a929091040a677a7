// Transaction origins: every content change runs in one transaction whose
// origin names its source. Undo tracks only LOCAL.
import * as Y from "yjs";

export const LOCAL = "local";
export const REPAIR = "repair";
export const NUMBERING = "numbering";
export const EDITOR_SEED = "editor-seed";
export const CANVAS = "canvas";
export const CANVAS_TEXT = "canvas-text";
export const CANVAS_MEASURE = "canvas-measure";

/** Loaded from the store. */
export const STORAGE = "storage";
/** Relayed from another tab. */
export const REMOTE_TAB = "remote-tab";
/** Applied from the server's synchronisation. */
export const REMOTE_SYNC = "remote-sync";
/** Applied from a sealed document bridge. */
export const SEALED = "sealed";

export const ORIGINS = {
  local: LOCAL,
  repair: REPAIR,
  numbering: NUMBERING,
  editorSeed: EDITOR_SEED,
  canvas: CANVAS,
  canvasText: CANVAS_TEXT,
  canvasMeasure: CANVAS_MEASURE,
  storage: STORAGE,
  remoteTab: REMOTE_TAB,
  remoteSync: REMOTE_SYNC,
  sealed: SEALED,
} as const;

export type ContentOrigin =
  | typeof LOCAL
  | typeof REPAIR
  | typeof NUMBERING
  | typeof EDITOR_SEED
  | typeof CANVAS
  | typeof CANVAS_TEXT
  | typeof CANVAS_MEASURE;

export const REMOTE_ORIGINS: ReadonlySet<string> = new Set([REMOTE_TAB, REMOTE_SYNC]);

/**
 * Whether a transaction origin is a remote change: "remote-tab",
 * "remote-sync", or a synchronisation provider object. An undo manager (the
 * origin of undo and redo steps) is local. Meant for documents that no editor
 * binding writes to (the index and user documents): an editor binding's own
 * origin object would count as remote here, so page documents should ask the
 * document manager instead.
 */
export function isRemoteOrigin(origin: unknown): boolean {
  if (typeof origin === "string") return REMOTE_ORIGINS.has(origin);
  return origin !== null && typeof origin === "object" && !(origin instanceof Y.UndoManager);
}
