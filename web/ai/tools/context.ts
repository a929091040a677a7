// What the workspace tools run against, and the small helpers every tool shares.
import type * as Y from "yjs";
import { ancestorsOf, getNode, isInTrash, type IndexNode } from "@/content/index-doc";
import type { DocManager } from "@/sync/doc-manager";
import type { Member } from "@/databases/agent";
import type { ChangeStep } from "@/content/block-ops";

/** The store questions the tools ask. */
export interface ToolStore {
  search(workspaceId: string, query: string, options?: unknown): Promise<unknown>;
  backlinks(workspaceId: string, targetId: string, options?: unknown): Promise<unknown>;
  searchStats?(): Promise<{ pages: number; pending: boolean }>;
}

/** A chat message as the bypass reads it. */
export interface ToolChatMessage {
  role: "user" | "assistant";
  content: string;
  source?: "typed" | "follow_up";
}

/** Told about every page or database change a tool made. */
export interface ActivityNotifier {
  pageChanged?(pageId: string, steps: readonly ChangeStep[]): void;
  canvasChanged?(pageId: string, trace: readonly { k: string; ids: string[]; rects?: number[][] }[]): void;
}

export interface LocalToolContext {
  workspaceId: string;
  store: ToolStore;
  docs: DocManager;
  indexDoc: Y.Doc;
  userDoc?: Y.Doc;
  canEdit?: boolean;
  model?: string;
  userId?: string;
  members?: readonly Member[];
  timeZone?: string;
  notifier?: ActivityNotifier;
  /** The chat so far (the bypass reads the latest message the user wrote). */
  messages: () => readonly ToolChatMessage[];
  allowWithoutAsking?: boolean;
  /** This device numbers database rows (a workspace without a server). */
  localNumbering?: boolean;
  /** Runs a change of the index document as one step of the workspace's undo. */
  indexStep?: <T>(fn: () => T) => T;
}

/** A refusal the model reads as {error}. */
export class ToolError extends Error {
  constructor(
    message: string,
    readonly ids: Record<string, unknown> = {},
  ) {
    super(message);
    this.name = "ToolError";
  }
}

export const UNTITLED = "Untitled";
export const TITLE_MAX = 200;

/** Titles of the node's ancestors, then its own. */
export function pathOf(index: Y.Doc, id: string): string[] {
  return ancestorsOf(index, id).map((n) => n.title || (n.kind === "database" ? "Database" : UNTITLED));
}

/** The ancestors' titles only. */
export function parentPath(index: Y.Doc, id: string): string[] {
  return pathOf(index, id).slice(0, -1);
}

export const iso = (ms: number | undefined): string | null => (typeof ms === "number" && Number.isFinite(ms) ? new Date(ms).toISOString() : null);

export function liveNode(index: Y.Doc, id: string): IndexNode | null {
  const node = getNode(index, id);
  return node && !isInTrash(index, id) ? node : null;
}

/** Opens a page document for the call, releasing it afterwards. */
export async function withPage<T>(ctx: LocalToolContext, id: string, fn: (doc: Y.Doc) => T | Promise<T>): Promise<T> {
  const handle = await ctx.docs.openPage(id);
  try {
    return await fn(handle.doc);
  } finally {
    handle.release();
  }
}

export async function withDatabase<T>(ctx: LocalToolContext, id: string, fn: (doc: Y.Doc) => T | Promise<T>): Promise<T> {
  const handle = await ctx.docs.openDatabase(id);
  try {
    return await fn(handle.doc);
  } finally {
    handle.release();
  }
}

/** Writes reach the store before the answer goes back. */
export async function flush(ctx: LocalToolContext): Promise<void> {
  await ctx.docs.flush();
}

export const step = <T>(ctx: LocalToolContext, fn: () => T): T => (ctx.indexStep ? ctx.indexStep(fn) : fn());

/** A title given by the model: trimmed and cut to 200 characters. */
export function cleanTitle(value: unknown): string {
  return typeof value === "string" ? value.trim().slice(0, TITLE_MAX).trim() : "";
}

export const aiOrigin = (ctx: LocalToolContext) => ({ by: "ai" as const, reviewed: false, ...(ctx.model ? { model: ctx.model } : {}) });

/** A text input field, or undefined. */
export function str(input: Record<string, unknown>, key: string): string | undefined {
  const v = input[key];
  return typeof v === "string" ? v : undefined;
}

export function int(input: Record<string, unknown>, key: string, min: number, max: number, fallback: number): number {
  const v = input[key];
  if (typeof v !== "number" || !Number.isFinite(v)) return fallback;
  return Math.min(max, Math.max(min, Math.trunc(v)));
}

/** Pages of a list by a text offset cursor. */
export function page<T>(items: readonly T[], limit: number, cursor: unknown): { slice: T[]; nextCursor: string | null } {
  const start = typeof cursor === "string" && /^\d+$/.test(cursor) ? Number(cursor) : 0;
  const slice = items.slice(start, start + limit);
  return { slice, nextCursor: start + limit < items.length ? String(start + limit) : null };
}
