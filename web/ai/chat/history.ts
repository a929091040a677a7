// Keeps the history sent to the model within bounds: older messages are
// summarised in batches, and the rest is cut to the request budget.
import type { ChatWireMessage } from "@/ai/chat/types";

export interface HistoryMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  source?: "typed" | "follow_up";
}

export interface ThreadSummary {
  text: string;
  throughMessageId: string;
  updatedAt: number;
}

export const SUMMARISE_AFTER_MESSAGES = 40;
export const SUMMARISE_AFTER_CHARS = 48000;
export const KEEP_RECENT = 6;
export const MESSAGE_MAX = 32000;
export const REQUEST_BUDGET = 122880;
export const BATCH_MESSAGES = 100;
export const BATCH_BYTES = 92160;
export const SUMMARY_MAX = 16000;
export const MAX_SENT = 100;

const CUT_MARK = "… (cut)";
const encoder = new TextEncoder();

export function cutContent(content: string): string {
  return content.length > MESSAGE_MAX ? content.slice(0, MESSAGE_MAX - CUT_MARK.length) + CUT_MARK : content;
}

export function wire(m: HistoryMessage): ChatWireMessage {
  const out: ChatWireMessage = { role: m.role, content: cutContent(m.content) };
  if (m.source) out.source = m.source;
  return out;
}

/** The UTF-8 size of a message as sent, plus one. */
export function messageBytes(m: ChatWireMessage): number {
  return encoder.encode(JSON.stringify(m)).length + 1;
}

export const textBytes = (text: string) => encoder.encode(text).length;

export interface PrepareHistoryInput {
  messages: HistoryMessage[];
  summary?: ThreadSummary;
  reservedBytes: number;
  summarize: (input: { previousSummary?: string; messages: ChatWireMessage[] }, signal?: AbortSignal) => Promise<string>;
  onSummarizing?: (on: boolean) => void;
  signal?: AbortSignal;
  now?: () => number;
}

export interface PreparedHistory {
  messages: ChatWireMessage[];
  summary?: ThreadSummary;
  summaryChanged: boolean;
  leftOut: boolean;
}

/** Moves `i` forward to the next user message (staying below `end`); `end` when there is none. */
function nextUser(list: HistoryMessage[], i: number, end: number): number {
  while (i < end && list[i].role !== "user") i++;
  return i;
}

export async function prepareHistory(input: PrepareHistoryInput): Promise<PreparedHistory> {
  const now = input.now ?? Date.now;
  let summary = input.summary;
  const at = summary?.text ? input.messages.findIndex((m) => m.id === summary!.throughMessageId) : -1;
  if (at < 0) summary = undefined;
  const counted = input.messages.slice(at + 1).filter((m) => m.content !== "");
  let summaryChanged = false;
  let recent = counted;

  const chars = counted.reduce((n, m) => n + m.content.length, 0);
  if (counted.length > SUMMARISE_AFTER_MESSAGES || chars > SUMMARISE_AFTER_CHARS) {
    // Keep at least the last few, starting at a user message.
    let split = Math.max(0, counted.length - KEEP_RECENT);
    while (split > 0 && counted[split].role !== "user") split--;
    if (split > 0) {
      const older = counted.slice(0, split);
      let text = summary?.text;
      let i = 0;
      input.onSummarizing?.(true);
      try {
        while (i < older.length) {
          const limit = Math.min(BATCH_BYTES, REQUEST_BUDGET - (text ? textBytes(text) : 0));
          const batch: ChatWireMessage[] = [];
          let size = 0;
          while (i < older.length && batch.length < BATCH_MESSAGES) {
            const m = wire(older[i]);
            const b = messageBytes(m);
            if (batch.length > 0 && size + b > limit) break;
            batch.push(m);
            size += b;
            i++;
          }
          const answer = await input.summarize({ ...(text ? { previousSummary: text } : {}), messages: batch }, input.signal);
          text = answer.trim().slice(0, SUMMARY_MAX);
        }
        if (text) {
          summary = { text, throughMessageId: older[older.length - 1].id, updatedAt: now() };
          summaryChanged = true;
          recent = counted.slice(split);
        }
      } catch (e) {
        if (input.signal?.aborted) throw e;
        // The old summary stays; the history is only cut to the budget.
      } finally {
        input.onSummarizing?.(false);
      }
    }
  }

  const budget = REQUEST_BUDGET - input.reservedBytes - (summary ? textBytes(summary.text) : 0);
  const taken: ChatWireMessage[] = [];
  const takenFrom: HistoryMessage[] = [];
  let used = 0;
  for (let i = recent.length - 1; i >= 0 && taken.length < MAX_SENT; i--) {
    const m = wire(recent[i]);
    const b = messageBytes(m);
    if (taken.length > 0 && used + b > budget) break;
    taken.unshift(m);
    takenFrom.unshift(recent[i]);
    used += b;
  }
  const leftOut = taken.length < recent.length;
  let start = 0;
  if (leftOut) {
    start = nextUser(takenFrom, 0, takenFrom.length);
    if (start >= takenFrom.length) start = takenFrom.length - 1;
  }
  return { messages: taken.slice(start), ...(summary ? { summary } : {}), summaryChanged, leftOut };
}
