import { describe, expect, it } from "vitest";
import { ChatSession, STEP_LIMIT_TEXT, type SessionDeps } from "@/ai/chat/session";
import { threadStore } from "@/ai/chat/threads";
import { AiRequestError } from "@/ai/errors";
import type { ChatEvent, ChatRequest } from "@/ai/chat/types";

let ws = 0;
function session(events: (req: ChatRequest, signal: AbortSignal) => AsyncIterable<ChatEvent>, over: Partial<SessionDeps> = {}) {
  const store = threadStore(`ws${++ws}`);
  const requests: ChatRequest[] = [];
  const s = new ChatSession({
    store,
    canSend: () => true,
    modelName: () => "m1",
    allowWithoutAsking: () => false,
    sendsTimeZone: () => false,
    streamChat: (req, signal) => {
      requests.push(req);
      return events(req, signal);
    },
    summarize: async () => "sum",
    ...over,
  });
  return { s, store, requests, answer: () => s.thread.messages.at(-1)! };
}

const list = (...events: ChatEvent[]) =>
  async function* () {
    for (const e of events) yield e;
  };

describe("ChatSession.send", () => {
  it("text after a tool call is set apart, tool calls complete, and the thread is titled and saved", async () => {
    const { s, store, answer } = session(
      list(
        { type: "text-delta", text: "Looking" },
        { type: "tool-call", toolCallId: "1", toolName: "search", input: { q: "x" } },
        { type: "tool-call", toolCallId: "1", toolName: "search", input: { q: "x" } },
        { type: "tool-result", toolCallId: "1", toolName: "search", output: { hits: [] } },
        { type: "text-delta", text: "Found" },
        { type: "tool-call", toolCallId: "2", toolName: "read", input: {} },
        { type: "text-delta", text: "\nDone" },
        { type: "finish", model: "m2", finishReason: "stop" },
      ),
    );
    await s.send("  What   is\n in my   inbox?  ");
    expect(answer().content).toBe("Looking\n\nFound\nDone");
    expect(answer().model).toBe("m2");
    expect(answer().toolCalls?.map((c) => [c.toolCallId, c.status])).toEqual([
      ["1", "done"],
      ["2", "done"],
    ]);
    expect(s.thread.title).toBe("What is in my inbox?");
    expect(store.get(s.thread.id)?.messages).toHaveLength(2);
    expect(s.state.get().streaming).toBe(false);
  });

  it.each<[string, ChatEvent[], string | undefined]>([
    ["a finish on a tool call reports the step limit", [{ type: "finish", finishReason: "tool-calls" }], STEP_LIMIT_TEXT],
    ["an error event becomes the answer's error", [{ type: "error", message: "Broken" }, { type: "finish", finishReason: "tool-calls" }], "Broken"],
    ["a normal finish has no error", [{ type: "finish", finishReason: "stop" }], undefined],
  ])("%s", async (_name, events, error) => {
    const { s, answer } = session(list(...events));
    await s.send("hi");
    expect(answer().error).toBe(error);
  });

  it("a failure shows its message and keeps the server's code", async () => {
    const { s, answer } = session(async function* () {
      yield { type: "text-delta", text: "part" } as ChatEvent;
      throw new AiRequestError("busy", 429, "AI_CONCURRENCY_LIMIT");
    });
    await s.send("hi");
    expect(answer()).toMatchObject({ content: "part", error: "Another AI request is still running. Wait a moment and try again.", errorCode: "AI_CONCURRENCY_LIMIT" });
  });

  it("stopping keeps what arrived and reports nothing", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { s, answer } = session(async function* (_req, signal) {
      yield { type: "text-delta", text: "First words" } as ChatEvent;
      await gate;
      if (signal.aborted) throw new DOMException("aborted", "AbortError");
      yield { type: "text-delta", text: " never" } as ChatEvent;
    });
    const done = s.send("hi");
    await new Promise((r) => setTimeout(r, 0));
    expect(s.state.get().streaming).toBe(true);
    await s.send("second while streaming");
    s.stop();
    release();
    await done;
    expect(s.thread.messages).toHaveLength(2);
    expect(answer().content).toBe("First words");
    expect(answer().error).toBeUndefined();
    expect(s.state.get().streaming).toBe(false);
  });

  it("sends nothing when empty or when the source is off; passes the selection and attached pages", async () => {
    const off = session(list(), { canSend: () => false });
    await off.s.send("hi");
    expect(off.requests).toHaveLength(0);
    const { s, requests } = session(list({ type: "finish", finishReason: "stop" }));
    await s.send("   ");
    expect(requests).toHaveLength(0);
    s.setContextPages(["p1"]);
    const selection = { pageId: "p", pageTitle: "T", blockCount: 1, markdown: "- a", preview: "a", requestId: 1 };
    await s.send("explain", "typed", selection);
    expect(requests[0]).toEqual({
      messages: [{ role: "user", content: "explain", source: "typed" }],
      contextPageIds: ["p1"],
      contextSelection: selection,
      allowWithoutAsking: false,
    });
  });
});
