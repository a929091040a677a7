// Reads a server-sent event stream of JSON events with a text `type`.

export interface StreamEvent {
  type: string;
  [field: string]: unknown;
}

/** One event's text (its lines, without the blank line) as an event, or null. */
export function parseEvent(block: string): StreamEvent | null {
  const data: string[] = [];
  for (const line of block.split("\n")) {
    if (!line.startsWith("data:")) continue;
    const rest = line.slice(5);
    data.push(rest.startsWith(" ") ? rest.slice(1) : rest);
  }
  const joined = data.join("\n").trim();
  if (!joined) return null;
  try {
    const value: unknown = JSON.parse(joined);
    if (value && typeof value === "object" && typeof (value as { type?: unknown }).type === "string") return value as StreamEvent;
  } catch {
    // Not JSON: ignored.
  }
  return null;
}

/** The events of `body` as they arrive; aborting stops reading and cancels the body. */
export async function* readEventStream(body: ReadableStream<Uint8Array>, signal?: AbortSignal): AsyncGenerator<StreamEvent> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const onAbort = () => void reader.cancel().catch(() => {});
  signal?.addEventListener("abort", onAbort, { once: true });
  let buffer = "";
  let finished = false;
  try {
    for (;;) {
      if (signal?.aborted) return;
      const { done, value } = await reader.read();
      if (signal?.aborted) return;
      buffer += done ? decoder.decode() : decoder.decode(value, { stream: true });
      buffer = buffer.replace(/\r\n/g, "\n");
      // A lone "\r" at the end may be the first half of "\r\n".
      let end: number;
      while ((end = buffer.indexOf("\n\n")) >= 0) {
        const event = parseEvent(buffer.slice(0, end));
        buffer = buffer.slice(end + 2);
        if (event) yield event;
        if (signal?.aborted) return;
      }
      if (done) {
        finished = true;
        const event = parseEvent(buffer);
        if (event) yield event;
        return;
      }
    }
  } finally {
    signal?.removeEventListener("abort", onAbort);
    // Stopped early (aborted, or the reader left): the connection is released.
    if (!finished) void reader.cancel().catch(() => {});
    else reader.releaseLock();
  }
}
