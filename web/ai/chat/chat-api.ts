// The server's copies of the user's chats in one workspace (only the user
// sees them): list, get, save, delete, delete all.
import { jsonBody, seg, serverFetch } from "@/accounts/server";
import { readThread } from "@/ai/chat/thread-storage";
import type { ChatThread } from "@/ai/chat/threads";

export interface ServerChatHeader {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messageCount: number;
  byteSize: number;
}

export interface UploadBody {
  title: string;
  createdAt: number;
  updatedAt: number;
  contextPageIds: string[];
  messages: ChatThread["messages"];
  summary?: ChatThread["summary"];
}

export interface ChatApi {
  list(): Promise<ServerChatHeader[]>;
  /** The full thread as the server has it. */
  get(id: string): Promise<ChatThread>;
  save(id: string, body: UploadBody): Promise<ServerChatHeader>;
  remove(id: string): Promise<void>;
  removeAll(): Promise<number>;
}

export const CHAT_CONFLICT = "CHAT_CONFLICT";

const num = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);

/** A list entry; null without a text id or a numeric `updatedAt`. */
export function readHeader(v: unknown): ServerChatHeader | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  if (typeof r.id !== "string" || !r.id || typeof r.updatedAt !== "number" || !Number.isFinite(r.updatedAt)) return null;
  return {
    id: r.id,
    title: typeof r.title === "string" ? r.title : "",
    createdAt: num(r.createdAt),
    updatedAt: r.updatedAt,
    messageCount: num(r.messageCount),
    byteSize: num(r.byteSize),
  };
}

export function chatApi(workspaceId: string): ChatApi {
  const base = `/api/v1/workspaces/${seg(workspaceId)}/ai/chats`;
  const path = (id: string) => `${base}/${seg(id)}`;
  return {
    async list() {
      const raw: unknown = await (await serverFetch(base)).json();
      return (Array.isArray(raw) ? raw : []).map(readHeader).filter((h): h is ServerChatHeader => !!h);
    },
    async get(id) {
      const raw: unknown = await (await serverFetch(path(id))).json();
      const thread = readHeader(raw) ? readThread(raw) : null;
      if (!thread) throw new Error("Unexpected chat response");
      return thread;
    },
    async save(id, body) {
      const header = readHeader(await (await serverFetch(path(id), { method: "PUT", ...jsonBody(body) })).json());
      if (!header) throw new Error("Unexpected chat response");
      return header;
    },
    async remove(id) {
      await serverFetch(path(id), { method: "DELETE" });
    },
    async removeAll() {
      const raw = (await (await serverFetch(base, { method: "DELETE" })).json()) as { deleted?: unknown };
      return num(raw?.deleted);
    },
  };
}
