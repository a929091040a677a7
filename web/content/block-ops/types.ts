// Block edit operations sent by the assistant, and their results.

export type BlockOp =
  | { insert: string; after: string }
  | { frameBlock: { frameId: string; pageId?: string; caption?: string }; after: string }
  | { databaseBlock: { databaseId: string }; after: string }
  | { replace: string; markdown: string }
  | { delete: string }
  | { check: string; checked: boolean }
  | { setText: string; markdown: string };

export interface BlockOpsOptions {
  /** The user already agreed to a destructive change. */
  confirm?: boolean;
  /** The transaction origin of the edit. */
  origin?: unknown;
  /** The edited page; the default page of a canvas frame block. */
  pageId?: string;
  /** Frame id to title, for canvas frame blocks. */
  frameTitles?: Readonly<Record<string, string>>;
}

export interface BlockOpsResult {
  applied: number;
  /** Per operation, the ids of the blocks it created (depth first). */
  newBlockIds: string[][];
}

export type BlockEditCode = "INVALID_INPUT" | "NOT_FOUND" | "CONFIRM_REQUIRED";

/** A refused operation list; the message is written for the assistant. */
export class BlockEditError extends Error {
  constructor(
    readonly code: BlockEditCode,
    message: string,
  ) {
    super(message);
    this.name = "BlockEditError";
  }
}

export type ChangeStep =
  | { k: "remove"; blocks: string[]; after: string | null }
  | { k: "insert"; blocks: string[] }
  | { k: "change"; blocks: string[] };

/** At most this many operations per call. */
export const MAX_BLOCK_OPS = 100;

/** Blocks that show structured content of their own and are never recreated from Markdown. */
export const STRUCTURED_BLOCK_TYPES: ReadonlySet<string> = new Set(["database", "dailyTasks", "canvasFrame"]);
