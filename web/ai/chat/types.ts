// What the chat sends and reads.
import type { ToolSet } from "ai";
import type { AiRequestContext } from "@/ai/client";

export type ChatEvent =
  | { type: "text-delta"; text: string }
  | { type: "tool-call"; toolCallId: string; toolName: string; input: unknown }
  | { type: "tool-result"; toolCallId: string; toolName: string; output: unknown }
  | { type: "finish"; model?: string; finishReason: string }
  | { type: "error"; message: string };

export interface ChatWireMessage {
  role: "user" | "assistant";
  content: string;
  source?: "typed" | "follow_up";
}

export interface SelectionContext {
  pageId: string;
  pageTitle: string;
  blockCount: number;
  markdown: string;
  preview: string;
  requestId: number;
}

export interface ChatRequest {
  messages: ChatWireMessage[];
  summary?: string;
  contextPageIds?: string[];
  contextSelection?: SelectionContext;
  allowWithoutAsking: boolean;
  timeZone?: string;
}

/** A page as the chat's instructions quote it. */
export interface ReadPage {
  id: string;
  title: string;
  path: string[];
  content: string;
  truncated: boolean;
}

export interface ChatContext extends AiRequestContext {
  userId: string;
  canEdit: boolean;
  timeZone: string;
  /** Reads an attached page; null when it cannot be read (missing, trashed, encrypted). */
  readPage?: (pageId: string) => Promise<ReadPage | null>;
  /** The workspace tools the device loop may call, made for this request. */
  tools?: (options: { canEdit: boolean; allowWithoutAsking: boolean; timeZone: string }) => ToolSet;
  /** The names of the read tools and of the editing tools, for the instructions. */
  toolNames?: { read: string[]; edit: string[] };
}
