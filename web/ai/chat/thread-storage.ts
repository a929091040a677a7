// Chat threads kept on the device, in the store's meta table: one entry per
// thread, so saving one chat writes that chat only. Threads are read back
// with their own rules and bounded to 50 full threads and 200 stubs.
import { chatDeletesKey, chatStubsKey, chatThreadPrefix, legacyChatKeys } from "@/store/chat-meta";
import type { ChatMessage, ChatThread, ToolCallRecord } from "@/ai/chat/threads";

export const MAX_FULL_THREADS = 50;
export const MAX_STUBS = 200;

export interface ThreadMeta {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
  call<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function readCall(v: unknown): ToolCallRecord | null {
  if (!isObj(v) || typeof v.toolCallId !== "string" || typeof v.toolName !== "string") return null;
  const status = v.status === "error" ? "error" : "done"; // a call still "running" when stored has ended
  return { ...(v as unknown as ToolCallRecord), status };
}

function readMessage(v: unknown): ChatMessage | null {
  if (!isObj(v) || typeof v.id !== "string" || (v.role !== "user" && v.role !== "assistant") || typeof v.content !== "string") return null;
  const m: ChatMessage = { id: v.id, role: v.role, content: v.content };
  if (typeof v.model === "string") m.model = v.model;
  if (typeof v.error === "string") m.error = v.error;
  if (v.source === "typed" || v.source === "follow_up") m.source = v.source;
  if (v.olderLeftOut === true) m.olderLeftOut = true;
  if (Array.isArray(v.toolCalls)) {
    const calls = v.toolCalls.map(readCall).filter((c): c is ToolCallRecord => !!c);
    if (calls.length) m.toolCalls = calls;
  }
  return m;
}

/** A stored thread read with the thread rules; null when it has no id. */
export function readThread(v: unknown): ChatThread | null {
  if (!isObj(v) || typeof v.id !== "string" || !v.id) return null;
  const createdAt = finite(v.createdAt) ? v.createdAt : 0;
  const t: ChatThread = {
    id: v.id,
    title: typeof v.title === "string" && v.title ? v.title : "New chat",
    createdAt,
    updatedAt: finite(v.updatedAt) ? v.updatedAt : createdAt,
    contextPageIds: Array.isArray(v.contextPageIds) ? v.contextPageIds.filter((x): x is string => typeof x === "string" && x !== "") : [],
    messages: v.stub === true ? [] : Array.isArray(v.messages) ? v.messages.map(readMessage).filter((m): m is ChatMessage => !!m) : [],
  };
  const s = v.summary;
  if (isObj(s) && typeof s.text === "string" && typeof s.throughMessageId === "string" && finite(s.updatedAt)) {
    t.summary = { text: s.text, throughMessageId: s.throughMessageId, updatedAt: s.updatedAt };
  }
  if (finite(v.syncedAt)) t.syncedAt = v.syncedAt;
  if (v.tooLargeToSync === true) t.tooLargeToSync = true;
  if (v.stub === true) t.stub = true;
  return t;
}

const stubOf = (t: ChatThread): ChatThread => ({
  id: t.id,
  title: t.title,
  createdAt: t.createdAt,
  updatedAt: t.syncedAt ?? t.updatedAt,
  ...(t.syncedAt !== undefined ? { syncedAt: t.syncedAt } : {}),
  contextPageIds: [],
  messages: [],
  stub: true,
});

/** Changes the server does not have yet. */
export const hasUnsentChanges = (t: ChatThread) => !t.stub && (t.syncedAt === undefined || t.updatedAt > t.syncedAt);

/**
 * Newest first (full threads before stubs on a tie), one per id; 50 full
 * threads, then synced ones as stubs while fewer than 200 stubs. A synced
 * thread with changes the server lacks stays whole rather than losing them.
 */
export function boundThreads(list: readonly ChatThread[]): ChatThread[] {
  const sorted = [...list].sort((a, b) => b.updatedAt - a.updatedAt || Number(!!a.stub) - Number(!!b.stub));
  const seen = new Set<string>();
  const out: ChatThread[] = [];
  let full = 0;
  let stubs = 0;
  for (const t of sorted) {
    if (seen.has(t.id)) continue;
    seen.add(t.id);
    if (!t.stub && (full < MAX_FULL_THREADS || (t.syncedAt !== undefined && hasUnsentChanges(t)))) {
      full++;
      out.push(t);
    } else if ((t.stub || t.syncedAt !== undefined) && stubs < MAX_STUBS) {
      stubs++;
      out.push(t.stub ? t : stubOf(t));
    }
  }
  return out;
}

const threadKey = (ws: string, id: string) => `${chatThreadPrefix(ws)}${id}`;

/** Reads the workspace's threads; old local storage lists are moved into the meta table once. */
export async function loadThreads(meta: ThreadMeta, ws: string): Promise<ChatThread[]> {
  await moveLegacyLists(meta, ws);
  const entries = await meta.call<{ key: string; value: unknown }[]>("listMeta", chatThreadPrefix(ws)).catch(() => []);
  const full = entries.map((e) => readThread(e.value)).filter((t): t is ChatThread => !!t && !t.stub);
  const rawStubs = await meta.getMeta<unknown[]>(chatStubsKey(ws)).catch(() => null);
  const stubs = (Array.isArray(rawStubs) ? rawStubs : []).map((s) => readThread(isObj(s) ? { ...s, stub: true } : s)).filter((t): t is ChatThread => !!t);
  return boundThreads([...full, ...stubs]);
}

async function moveLegacyLists(meta: ThreadMeta, ws: string): Promise<void> {
  let storage: Storage | undefined;
  try {
    storage = globalThis.localStorage;
  } catch {
    return;
  }
  if (!storage) return;
  const keys = legacyChatKeys(ws);
  const raw = storage.getItem(keys.threads);
  const rawStubs = storage.getItem(keys.stubs);
  if (raw === null && rawStubs === null) return;
  const parse = (text: string | null): unknown[] => {
    try {
      const v = JSON.parse(text ?? "[]");
      return Array.isArray(v) ? v : [];
    } catch {
      return [];
    }
  };
  const threads = parse(raw).map(readThread).filter((t): t is ChatThread => !!t && !t.stub);
  for (const t of threads) await meta.setMeta(threadKey(ws, t.id), t);
  const stubs = parse(rawStubs).filter(isObj);
  if (stubs.length) await meta.setMeta(chatStubsKey(ws), stubs);
  // Removed only once the meta table holds them.
  storage.removeItem(keys.threads);
  storage.removeItem(keys.stubs);
}

/** Writes one thread (or a stub list); errors go to the caller, who reports them. */
export async function writeThread(meta: ThreadMeta, ws: string, thread: ChatThread): Promise<void> {
  await meta.setMeta(threadKey(ws, thread.id), thread);
}

export async function eraseThread(meta: ThreadMeta, ws: string, id: string): Promise<void> {
  await meta.setMeta(threadKey(ws, id), null);
}

export async function writeStubs(meta: ThreadMeta, ws: string, stubs: readonly ChatThread[]): Promise<void> {
  await meta.setMeta(
    chatStubsKey(ws),
    stubs.length ? stubs.map((s) => ({ id: s.id, title: s.title, createdAt: s.createdAt, updatedAt: s.updatedAt, ...(s.syncedAt !== undefined ? { syncedAt: s.syncedAt } : {}) })) : null,
  );
}

/** Thread ids whose deletion the server has not confirmed yet (the last 500 kept). */
export const MAX_PENDING_DELETES = 500;

export async function loadDeletes(meta: Pick<ThreadMeta, "getMeta">, ws: string): Promise<string[]> {
  const raw = await meta.getMeta<unknown>(chatDeletesKey(ws)).catch(() => null);
  return Array.isArray(raw) ? raw.filter((x): x is string => typeof x === "string" && x !== "") : [];
}

export async function writeDeletes(meta: Pick<ThreadMeta, "setMeta">, ws: string, ids: readonly string[]): Promise<void> {
  await meta.setMeta(chatDeletesKey(ws), ids.length ? ids.slice(-MAX_PENDING_DELETES) : null);
}
