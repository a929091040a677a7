// The chat threads of a workspace, kept in memory for this session.
import { createObservable, type Observable } from "@/app/kit/observable";
import { newId } from "@/content/ids";
import type { ThreadSummary } from "@/ai/chat/history";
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
  stub?: true;
}

export interface ThreadStore {
  /** The threads, most recently changed first. */
  readonly threads: Observable<readonly ChatThread[]>;
  get(id: string): ChatThread | undefined;
  /** Stores the thread (a new one only once it has messages). */
  save(thread: ChatThread): void;
  remove(id: string): void;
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

const stores = new Map<string, ThreadStore>();

export function threadStore(workspaceId: string): ThreadStore {
  let store = stores.get(workspaceId);
  if (store) return store;
  const threads = createObservable<readonly ChatThread[]>([]);
  const sorted = (list: ChatThread[]) => list.sort((a, b) => b.updatedAt - a.updatedAt);
  store = {
    threads,
    get: (id) => threads.get().find((t) => t.id === id),
    save(thread) {
      const list = threads.get().filter((t) => t.id !== thread.id);
      if (thread.messages.length === 0 && !threads.get().some((t) => t.id === thread.id)) return;
      threads.set(sorted([...list, thread]));
    },
    remove(id) {
      threads.set(threads.get().filter((t) => t.id !== id));
    },
  };
  stores.set(workspaceId, store);
  return store;
}
