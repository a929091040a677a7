import { describe, expect, it } from "vitest";
import { readEventStream } from "@/ai/event-stream";

function body(chunks: (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  const enc = new TextEncoder();
  return new ReadableStream({
    start(c) {
      for (const ch of chunks) c.enqueue(typeof ch === "string" ? enc.encode(ch) : ch);
      c.close();
    },
  });
}

async function read(chunks: (string | Uint8Array)[]) {
  const out: unknown[] = [];
  for await (const e of readEventStream(body(chunks))) out.push(e);
  return out;
}

const euro = new TextEncoder().encode('data: {"type":"t","text":"€"}\n\n');

describe("readEventStream", () => {
  it.each<[string, (string | Uint8Array)[], unknown[]]>([
    ["plain events", ['data: {"type":"a"}\n\ndata: {"type":"b"}\n\n'], [{ type: "a" }, { type: "b" }]],
    ["CRLF line ends, split between chunks", ['data: {"type":"a"}\r', "\n\r\n", 'data: {"type":"b"}\r\n\r\n'], [{ type: "a" }, { type: "b" }]],
    ["several data lines joined with a line break", ['data: {"type":\ndata: "a"}\n\n'], [{ type: "a" }]],
    ["data: without a space, other fields ignored", ['event: x\nid: 1\ndata:{"type":"a"}\n\n'], [{ type: "a" }]],
    ["a last event without a blank line", ['data: {"type":"a"}\n\ndata: {"type":"b"}'], [{ type: "a" }, { type: "b" }]],
    ["non-JSON, no type or a non-text type are skipped", ["data: hello\n\ndata: {}\n\ndata: {\"type\":1}\n\ndata: [DONE]\n\n"], []],
    ["a character split across chunks", [euro.slice(0, 24), euro.slice(24)], [{ type: "t", text: "€" }]],
  ])("%s", async (_name, chunks, expected) => {
    expect(await read(chunks)).toEqual(expected);
  });

  it("aborting stops reading and cancels the body", async () => {
    let cancelled = false;
    const stream = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(new TextEncoder().encode('data: {"type":"a"}\n\n'));
      },
      cancel() {
        cancelled = true;
      },
    });
    const ac = new AbortController();
    const seen: unknown[] = [];
    for await (const e of readEventStream(stream, ac.signal)) {
      seen.push(e);
      ac.abort();
    }
    expect(seen).toEqual([{ type: "a" }]);
    await new Promise((r) => setTimeout(r, 0));
    expect(cancelled).toBe(true);
  });
});
