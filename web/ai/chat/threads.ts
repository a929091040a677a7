// The chat threads of a workspace, kept on the device.
import { createObservable, type Observable } from "@/app/kit/observable";
import { newId } from "@/content/ids";
import type { ThreadSummary } from "@/ai/chat/history";
import { toast } from "@/app/kit/toaster";
import { registerCloseFlusher } from "@/app/lifecycle-hooks";
import { removeWorkspaceChats } from "@/store/chat-meta";
import { boundThreads, eraseThread, loadThreads, writeDeletes, writeStubs, writeThread, type ThreadMeta } from "@/ai/chat/thread-storage";
import type { ChatApi } from "@/ai/chat/chat-api";
import type { ToolRecordFields } from "@/ai/chat/tool-records";

export interface ToolCallRecord extends ToolRecordFields {
  toolCallId: string;
  toolName: string;
  input?: unknown;
  status: "running" | "done" | "error";
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  model?: string;
  toolCalls?: ToolCallRecord[];
  error?: string;
  errorCode?: string;
  source?: "typed" | "follow_up";
  olderLeftOut?: true;
}

export interface ChatThread {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  contextPageIds: string[];
  messages: ChatMessage[];
  summary?: ThreadSummary;
  /** The updatedAt of the last version the server accepted. */
  syncedAt?: number;
  tooLargeToSync?: true;
  stub?: true;
}

export interface ThreadStore {
  /** The threads, most recently changed first. */
  readonly threads: Observable<readonly ChatThread[]>;
  /** Settles once the stored threads were read. */
  readonly ready: Promise<void>;
  get(id: string): ChatThread | undefined;
  /** Stores the thread (a new one only once it has messages); its sync marks stay the stored copy's. */
  save(thread: ChatThread): void;
  remove(id: string): void;
  /** Replaces the whole list (sync learned something), writing what changed; returns the bounded list. */
  applySync(change: (list: readonly ChatThread[]) => ChatThread[]): readonly ChatThread[];
}

export function newThread(contextPageIds: string[] = []): ChatThread {
  const now = Date.now();
  return { id: newId(), title: "New chat", createdAt: now, updatedAt: now, contextPageIds, messages: [] };
}

/** The title a thread takes from its first message. */
export function threadTitle(text: string): string {
  const t = text.replace(/\s+/g, " ").trim();
  if (!t) return "New chat";
  return t.length > 60 ? t.slice(0, 57) + "…" : t;
}

const stores = new Map<string, ThreadStore & { attach(meta: ThreadMeta): void; written(): Promise<void> }>();

export const SAVE_FAILED = "Couldn't save this chat on this device";

function makeStore(workspaceId: string) {
  const threads = createObservable<readonly ChatThread[]>([]);
  let meta: ThreadMeta | null = null;
  let resolveReady!: () => void;
  const ready = new Promise<void>((r) => (resolveReady = r));
  // Writes run one after another, in the order they were made.
  let queue: Promise<void> = Promise.resolve();
  const write = (fn: (m: ThreadMeta) => Promise<void>) => {
    if (!meta) return;
    const m = meta;
    queue = queue
      .then(() => fn(m))
      .catch((e: unknown) => {
        toast.error(`${SAVE_FAILED}: ${e instanceof Error ? e.message : String(e)}`);
      });
  };
  // A write waits for the one before it to end, so when the program closes
  // the last ones may not have reached the store yet: a card resolved just
  // before would come back unresolved. The close waits for them.
  const written = async () => {
    for (let last = queue; ; last = queue) {
      await last;
      if (last === queue) return;
    }
  };
  /** Bounds the list and writes what bounding changed. */
  const setList = (next: ChatThread[]) => {
    const before = threads.get();
    const bounded = boundThreads(next);
    const kept = new Map(bounded.map((t) => [t.id, t]));
    for (const t of before) {
      const now = kept.get(t.id);
      if (!t.stub && (!now || now.stub)) write((m) => eraseThread(m, workspaceId, t.id));
    }
    const stubsBefore = before.filter((t) => t.stub);
    const stubsAfter = bounded.filter((t) => t.stub);
    if (JSON.stringify(stubsBefore) !== JSON.stringify(stubsAfter)) write((m) => writeStubs(m, workspaceId, stubsAfter));
    threads.set(bounded);
  };
  const store = {
    threads,
    ready,
    written,
    get: (id: string) => threads.get().find((t) => t.id === id),
    save(given: ChatThread) {
      const stored = threads.get().find((t) => t.id === given.id);
      if (given.messages.length === 0 && !given.stub && !stored) return;
      // Only sync sets the marks of what the server holds.
      const { syncedAt: _s, tooLargeToSync: _l, ...content } = given;
      const thread: ChatThread = {
        ...content,
        ...(stored?.syncedAt !== undefined ? { syncedAt: stored.syncedAt } : {}),
        ...(stored?.tooLargeToSync ? { tooLargeToSync: true as const } : {}),
      };
      setList([...threads.get().filter((t) => t.id !== thread.id), thread]);
      if (!thread.stub && threads.get().some((t) => t.id === thread.id && !t.stub)) write((m) => writeThread(m, workspaceId, thread));
    },
    applySync(change: (list: readonly ChatThread[]) => ChatThread[]) {
      const before = new Map(threads.get().map((t) => [t.id, t]));
      setList(change(threads.get()));
      for (const t of threads.get()) if (!t.stub && before.get(t.id) !== t) write((m) => writeThread(m, workspaceId, t));
      return threads.get();
    },
    remove(id: string) {
      const was = threads.get().find((t) => t.id === id);
      threads.set(threads.get().filter((t) => t.id !== id));
      if (was?.stub) write((m) => writeStubs(m, workspaceId, threads.get().filter((t) => t.stub)));
      else if (was) write((m) => eraseThread(m, workspaceId, id));
    },
    attach(m: ThreadMeta) {
      if (meta) return;
      meta = m;
      void loadThreads(m, workspaceId)
        .then((loaded) => {
          // Threads saved before the load finished are newer than what was stored.
          const local = threads.get();
          threads.set(boundThreads([...local, ...loaded.filter((t) => !local.some((l) => l.id === t.id))]));
        })
        .catch((e: unknown) => toast.error(`Couldn't read the chats on this device: ${e instanceof Error ? e.message : String(e)}`))
        .finally(resolveReady);
    },
  };
  return store;
}

/** A thread store of its own, read from and kept in the given meta table (one per device in tests). */
export function createThreadStore(workspaceId: string, meta: ThreadMeta): ThreadStore {
  const store = makeStore(workspaceId);
  store.attach(meta);
  return store;
}

/** The threads of a workspace; given the store's meta table, they are read from it and kept there. */
export function threadStore(workspaceId: string, meta?: ThreadMeta): ThreadStore {
  let store = stores.get(workspaceId);
  if (!store) {
    store = makeStore(workspaceId);
    stores.set(workspaceId, store);
    registerCloseFlusher(store.written);
  }
  if (meta) store.attach(meta);
  return store;
}

/** Told to every open chat of a workspace whose threads were deleted or replaced; its detail is the workspace id. */
export const CHATS_RESET_EVENT = "norvane:ai-chats-reset";

const announceReset = (workspaceId: string) => {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(CHATS_RESET_EVENT, { detail: workspaceId }));
};

/**
 * Deletes every chat of the workspace: on the server first when chat sync is
 * available (a failure there deletes nothing here), then on this device; then
 * tells the open chats.
 */
export async function deleteAllChats(workspaceId: string, meta: Parameters<typeof removeWorkspaceChats>[0], server?: Pick<ChatApi, "removeAll">): Promise<void> {
  if (server) await server.removeAll();
  await removeWorkspaceChats(meta, workspaceId);
  stores.get(workspaceId)?.threads.set([]);
  announceReset(workspaceId);
}

/**
 * Deletes every chat on the server and keeps the full local threads without
 * their sync marks (so nothing here is taken for deleted elsewhere later);
 * the pending deletions are emptied.
 */
export async function deleteServerCopies(workspaceId: string, meta: ThreadMeta, server: Pick<ChatApi, "removeAll">): Promise<void> {
  await server.removeAll();
  const store = threadStore(workspaceId, meta);
  await store.ready;
  store.applySync((list) => list.filter((t) => !t.stub).map(({ syncedAt: _s, ...t }) => t));
  await writeDeletes(meta, workspaceId, []);
  announceReset(workspaceId);
}
