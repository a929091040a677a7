// The rules of chat sync: which threads need an upload, the upload body and
// its limits, merging two versions of one thread, reconciling the local list
// with the server's, and the sync state a chat shows.
import type { ServerChatHeader, UploadBody } from "@/ai/chat/chat-api";
import { hasUnsentChanges } from "@/ai/chat/thread-storage";
import type { ChatMessage, ChatThread } from "@/ai/chat/threads";

export const MAX_UPLOAD_MESSAGES = 2000;
export const MAX_MESSAGE_CHARS = 64000;
export const MAX_UPLOAD_BYTES = 1048576;
/** A server list this long may be cut: older local threads it lacks are kept. */
export const SERVER_LIST_CUT = 200;

export type SyncState = "synced" | "syncing" | "retrying" | "off" | "device";

export const SYNC_TEXTS: Record<SyncState, { label: string; detail: string }> = {
  synced: { label: "Synced", detail: "This chat is saved on the server and shows on your other devices." },
  syncing: { label: "Syncing…", detail: "Saving this chat to the server for your other devices." },
  retrying: { label: "Not synced yet", detail: "This chat couldn't be saved to the server yet. It tries again when you're back online." },
  off: { label: "This device only", detail: "Chat sync is off: this chat stays on this device. Turn it on in Settings > AI." },
  device: { label: "This device only", detail: "This chat can't be synced, so it stays on this device." },
};
export const NO_SYNC_DETAIL = "This workspace doesn't sync, so this chat stays on this device.";

/** Full, not too large, with messages, and never uploaded or changed since. */
export const needsUpload = (t: ChatThread) => !t.stub && !t.tooLargeToSync && t.messages.length > 0 && hasUnsentChanges(t);

const bytes = (v: unknown) => new TextEncoder().encode(JSON.stringify(v)).length;

const storedMessage = (m: ChatMessage): ChatMessage => {
  if (m.errorCode === undefined) return m;
  const { errorCode: _code, ...rest } = m;
  return rest;
};

/** Removes the page texts before and after a change from one message's tool calls; null when it has none. */
function withoutPageTexts(m: ChatMessage): ChatMessage | null {
  let found = false;
  const calls = m.toolCalls?.map((c) => {
    let next = c;
    if (c.change && (c.change.beforeMarkdown !== undefined || c.change.afterMarkdown !== undefined)) {
      const { beforeMarkdown: _b, afterMarkdown: _a, ...change } = c.change;
      next = { ...next, change };
      found = true;
    }
    if (c.result && ("beforeMarkdown" in c.result || "afterMarkdown" in c.result)) {
      const { beforeMarkdown: _b, afterMarkdown: _a, ...result } = c.result;
      next = { ...next, result };
      found = true;
    }
    return next;
  });
  return found ? { ...m, toolCalls: calls } : null;
}

const overLimits = (t: ChatThread) => t.messages.length > MAX_UPLOAD_MESSAGES || t.messages.some((m) => m.content.length > MAX_MESSAGE_CHARS);

/**
 * The body to upload, or null when the thread is too large to sync: over
 * 2000 messages, a message over 64000 characters, or over 1 MiB even after
 * dropping the page texts of changes, oldest message first.
 */
export function uploadBody(t: ChatThread): UploadBody | null {
  if (overLimits(t)) return null;
  const body: UploadBody = {
    title: t.title.slice(0, 300),
    createdAt: Math.max(0, Math.floor(t.createdAt)),
    updatedAt: Math.max(0, Math.floor(t.updatedAt)),
    contextPageIds: t.contextPageIds.slice(0, 5),
    messages: t.messages.map(storedMessage),
    ...(t.summary ? { summary: t.summary } : {}),
  };
  let size = bytes(body);
  // Each message is measured alone, so trimming a long chat stays linear in its size.
  for (let i = 0; size > MAX_UPLOAD_BYTES && i < body.messages.length; i++) {
    const lighter = withoutPageTexts(body.messages[i]);
    if (!lighter) continue;
    size -= bytes(body.messages[i]) - bytes(lighter);
    body.messages[i] = lighter;
  }
  return size > MAX_UPLOAD_BYTES || bytes(body) > MAX_UPLOAD_BYTES ? null : body;
}

/** One thread from its local and its server version, at `now`. */
export function mergeThreads(local: ChatThread, server: ChatThread, now: number): ChatThread {
  const localNewer = local.updatedAt > server.updatedAt;
  const newer = localNewer ? local : server;
  const mine = new Map(local.messages.map((m) => [m.id, m]));
  const theirs = new Set(server.messages.map((m) => m.id));
  const messages = [
    ...server.messages.map((m) => (localNewer ? (mine.get(m.id) ?? m) : m)),
    ...local.messages.filter((m) => !theirs.has(m.id)),
  ];
  const summary =
    local.summary && server.summary
      ? server.summary.updatedAt > local.summary.updatedAt
        ? server.summary
        : local.summary
      : (local.summary ?? server.summary);
  const out: ChatThread = {
    id: local.id,
    title: newer.title,
    createdAt: Math.min(local.createdAt, server.createdAt),
    updatedAt: Math.max(now, local.updatedAt + 1, server.updatedAt + 1),
    contextPageIds: newer.contextPageIds,
    messages,
  };
  if (summary) out.summary = summary;
  if (local.syncedAt !== undefined) out.syncedAt = local.syncedAt;
  return out;
}

export interface ReconcileInput {
  /** Being uploaded right now. */
  uploading(id: string): boolean;
  /** Uploaded after the list fetch started. */
  uploadedSince(id: string): boolean;
  /** Being answered right now (in any open chat). */
  answering(id: string): boolean;
  pendingDeletes: ReadonlySet<string>;
  /** Already marked stale (loaded again when opened). */
  stale: ReadonlySet<string>;
}

/** The local list after the server's list; `stale` gains full threads the server has in a newer version. */
export function reconcile(local: readonly ChatThread[], server: readonly ServerChatHeader[], input: ReconcileInput): { list: ChatThread[]; stale: string[] } {
  const byId = new Map(server.map((h) => [h.id, h]));
  const oldest = server.length ? Math.min(...server.map((h) => h.updatedAt)) : Infinity;
  const cut = server.length >= SERVER_LIST_CUT;
  const list: ChatThread[] = [];
  const stale: string[] = [];
  for (const t of local) {
    const h = byId.get(t.id);
    if (!h) {
      if (input.uploading(t.id) || input.uploadedSince(t.id)) list.push(t);
      else if (t.stub) continue;
      else if (t.syncedAt === undefined) list.push(t);
      else if (cut && t.updatedAt <= oldest) list.push(t);
      else if (input.answering(t.id)) {
        // Deleted elsewhere while being answered: it is uploaded again afterwards.
        const { syncedAt: _s, ...again } = t;
        list.push(again);
      }
      // Otherwise another device deleted it.
      continue;
    }
    if (t.stub) {
      const title = h.title || "New chat";
      list.push(title !== t.title || h.updatedAt !== t.updatedAt ? { ...t, title, createdAt: h.createdAt, updatedAt: h.updatedAt, syncedAt: h.updatedAt } : t);
    } else if (h.updatedAt > t.updatedAt) {
      if (!input.stale.has(t.id)) stale.push(t.id);
      list.push(t);
    } else if (h.updatedAt === t.updatedAt && t.syncedAt !== t.updatedAt) {
      list.push({ ...t, syncedAt: t.updatedAt });
    } else list.push(t);
  }
  const known = new Set(local.map((t) => t.id));
  for (const h of server) {
    if (known.has(h.id) || input.pendingDeletes.has(h.id)) continue;
    list.push({ id: h.id, title: h.title || "New chat", createdAt: h.createdAt, updatedAt: h.updatedAt, syncedAt: h.updatedAt, contextPageIds: [], messages: [], stub: true });
  }
  return { list, stale };
}

export interface SyncFacts {
  /** Chat sync may run for this workspace (it syncs and the server offers it). */
  available: boolean;
  /** Available and the user's setting is on. */
  enabled: boolean;
  /** A 402 or 403 stopped syncing for this panel. */
  blocked: boolean;
  /** The `updatedAt` its last upload failed at. */
  failedAt?: number;
}

/** The state the chat shows for its current thread; null for a new thread without messages. */
export function syncStateOf(t: ChatThread, f: SyncFacts): SyncState | null {
  if (!t.stub && t.messages.length === 0) return null;
  if (!f.enabled) return "off";
  if (t.tooLargeToSync || overLimits(t)) return "device";
  if (t.stub || !needsUpload(t)) return "synced";
  if (f.blocked) return "device";
  if (f.failedAt === t.updatedAt) return "retrying";
  return "syncing";
}
