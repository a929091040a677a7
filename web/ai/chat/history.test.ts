import { describe, expect, it } from "vitest";
import { prepareHistory, type HistoryMessage } from "@/ai/chat/history";

const msgs = (n: number, content = (i: number) => `m${i}`): HistoryMessage[] =>
  Array.from({ length: n }, (_, i) => ({ id: `id${i}`, role: i % 2 === 0 ? "user" : "assistant", content: content(i) }));

describe("prepareHistory", () => {
  it("the 41st message triggers summarising; the last 6 from a user message stay verbatim", async () => {
    const calls: { previousSummary?: string; count: number }[] = [];
    const seen: boolean[] = [];
    const out = await prepareHistory({
      messages: msgs(41),
      reservedBytes: 0,
      summarize: async (input) => {
        calls.push({ previousSummary: input.previousSummary, count: input.messages.length });
        return "  the summary  ";
      },
      onSummarizing: (on) => seen.push(on),
      now: () => 7,
    });
    // 41 messages: counting back 6 lands on id35 (assistant), so the split moves back to id34.
    expect(out.messages.map((m) => m.content)).toEqual(["m34", "m35", "m36", "m37", "m38", "m39", "m40"]);
    expect(out.summary).toEqual({ text: "the summary", throughMessageId: "id33", updatedAt: 7 });
    expect(out.summaryChanged).toBe(true);
    expect(out.leftOut).toBe(false);
    expect(calls).toEqual([{ previousSummary: undefined, count: 34 }]);
    expect(seen).toEqual([true, false]);
  });

  it("40 messages after the summary are sent as they are, with the summary kept", async () => {
    const list = msgs(45);
    const summary = { text: "old", throughMessageId: "id4", updatedAt: 1 };
    const out = await prepareHistory({ messages: list, summary, reservedBytes: 0, summarize: async () => "never" });
    expect(out.messages).toHaveLength(40);
    expect(out.summary).toBe(summary);
    expect(out.summaryChanged).toBe(false);
  });

  it("a summary naming a message no longer in the list is not used", async () => {
    const out = await prepareHistory({ messages: msgs(3), summary: { text: "x", throughMessageId: "gone", updatedAt: 1 }, reservedBytes: 0, summarize: async () => "" });
    expect(out.summary).toBeUndefined();
    expect(out.messages).toHaveLength(3);
  });

  it("a failing summariser keeps the old summary and cuts the history to the budget", async () => {
    const big = msgs(12, (i) => (i % 2 === 0 ? "q" : "a".repeat(30000)));
    const out = await prepareHistory({ messages: big, reservedBytes: 0, summarize: async () => Promise.reject(new Error("down")) });
    expect(out.summary).toBeUndefined();
    expect(out.leftOut).toBe(true);
    expect(out.messages[0].role).toBe("user");
    const bytes = out.messages.reduce((n, m) => n + JSON.stringify(m).length + 1, 0);
    expect(bytes).toBeLessThanOrEqual(122880);
  });

  it("an aborted summariser ends the send", async () => {
    const ac = new AbortController();
    const p = prepareHistory({
      messages: msgs(50),
      reservedBytes: 0,
      signal: ac.signal,
      summarize: async () => {
        ac.abort();
        throw new DOMException("aborted", "AbortError");
      },
    });
    await expect(p).rejects.toThrow("aborted");
  });

  it("a message of 40000 characters is sent cut to 32000 ending in … (cut); the last message is always taken", async () => {
    const out = await prepareHistory({ messages: [{ id: "a", role: "user", content: "x".repeat(40000) }], reservedBytes: 200000, summarize: async () => "" });
    expect(out.messages[0].content).toHaveLength(32000);
    expect(out.messages[0].content.endsWith("… (cut)")).toBe(true);
    expect(out.leftOut).toBe(false);
  });

  it("batches stay within 100 messages and the byte limit, each feeding the previous summary on", async () => {
    const many = msgs(260, () => "y".repeat(100));
    const calls: { prev?: string; n: number }[] = [];
    let k = 0;
    await prepareHistory({
      messages: many,
      reservedBytes: 0,
      summarize: async (input) => {
        calls.push({ prev: input.previousSummary, n: input.messages.length });
        return `s${++k}`;
      },
    });
    expect(calls.map((c) => c.n)).toEqual([100, 100, 54]);
    expect(calls.map((c) => c.prev)).toEqual([undefined, "s1", "s2"]);
  });
});
