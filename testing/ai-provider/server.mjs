// A fake AI provider for tests: plain Node http on 127.0.0.1 with a random
// port, speaking the OpenAI-compatible chat completions interface
// (POST …/chat/completions) and the Anthropic messages interface
// (POST …/messages), streamed and whole. Each request takes the next scripted
// reply (or the default one) and is recorded.
import { createServer } from "node:http";

/**
 * @typedef {{ id?: string, name: string, input: any }} ScriptedToolCall
 * @typedef {{
 *   text?: string | string[],       // the answer, or its pieces as streamed
 *   toolCalls?: ScriptedToolCall[], // tool calls after the text
 *   finishReason?: string,          // the protocol's own word; derived when absent
 *   delayMs?: number,               // before the first byte
 *   chunkDelayMs?: number,          // between streamed pieces
 *   status?: number, errorBody?: any, // an error reply instead of an answer
 *   appendDone?: boolean,           // whole answers: append "data: [DONE]" as some gateways do
 *   cutAfter?: number,              // streamed: drop the connection after this many pieces
 * }} Script
 * @typedef {{ method: string, path: string, headers: import("node:http").IncomingHttpHeaders, body: any }} Recorded
 */

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pieces = (text) => (Array.isArray(text) ? text : text ? [text] : []);

function openAiFinish(script) {
  return script.finishReason ?? (script.toolCalls?.length ? "tool_calls" : "stop");
}

function anthropicStop(script) {
  return script.finishReason ?? (script.toolCalls?.length ? "tool_use" : "end_turn");
}

function openAiWhole(script, model) {
  const calls = (script.toolCalls ?? []).map((c, i) => ({
    id: c.id ?? `call_${i + 1}`,
    type: "function",
    function: { name: c.name, arguments: JSON.stringify(c.input ?? {}) },
  }));
  return {
    id: "chatcmpl-fake",
    object: "chat.completion",
    created: Math.floor(Date.now() / 1000),
    model,
    choices: [{ index: 0, message: { role: "assistant", content: pieces(script.text).join(""), ...(calls.length ? { tool_calls: calls } : {}) }, finish_reason: openAiFinish(script) }],
    usage: { prompt_tokens: 5, completion_tokens: 2, total_tokens: 7 },
  };
}

function* openAiStream(script, model) {
  const base = { id: "chatcmpl-fake", object: "chat.completion.chunk", created: Math.floor(Date.now() / 1000), model };
  yield { ...base, choices: [{ index: 0, delta: { role: "assistant", content: "" }, finish_reason: null }] };
  for (const p of pieces(script.text)) yield { ...base, choices: [{ index: 0, delta: { content: p }, finish_reason: null }] };
  for (const [i, c] of (script.toolCalls ?? []).entries()) {
    const args = JSON.stringify(c.input ?? {});
    const half = Math.floor(args.length / 2);
    yield { ...base, choices: [{ index: 0, delta: { tool_calls: [{ index: i, id: c.id ?? `call_${i + 1}`, type: "function", function: { name: c.name, arguments: args.slice(0, half) } }] }, finish_reason: null }] };
    yield { ...base, choices: [{ index: 0, delta: { tool_calls: [{ index: i, function: { arguments: args.slice(half) } }] }, finish_reason: null }] };
  }
  yield { ...base, choices: [{ index: 0, delta: {}, finish_reason: openAiFinish(script) }], usage: { prompt_tokens: 5, completion_tokens: 2, total_tokens: 7 } };
}

function anthropicWhole(script, model) {
  const content = [];
  const text = pieces(script.text).join("");
  if (text) content.push({ type: "text", text });
  for (const [i, c] of (script.toolCalls ?? []).entries()) content.push({ type: "tool_use", id: c.id ?? `toolu_${i + 1}`, name: c.name, input: c.input ?? {} });
  return { id: "msg_fake", type: "message", role: "assistant", model, content, stop_reason: anthropicStop(script), stop_sequence: null, usage: { input_tokens: 5, output_tokens: 2 } };
}

function* anthropicStream(script, model) {
  yield ["message_start", { type: "message_start", message: { id: "msg_fake", type: "message", role: "assistant", model, content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 5, output_tokens: 1 } } }];
  let index = 0;
  const text = pieces(script.text);
  if (text.length) {
    yield ["content_block_start", { type: "content_block_start", index, content_block: { type: "text", text: "" } }];
    yield ["ping", { type: "ping" }];
    for (const p of text) yield ["content_block_delta", { type: "content_block_delta", index, delta: { type: "text_delta", text: p } }];
    yield ["content_block_stop", { type: "content_block_stop", index }];
    index++;
  }
  for (const [i, c] of (script.toolCalls ?? []).entries()) {
    const args = JSON.stringify(c.input ?? {});
    yield ["content_block_start", { type: "content_block_start", index, content_block: { type: "tool_use", id: c.id ?? `toolu_${i + 1}`, name: c.name, input: {} } }];
    yield ["content_block_delta", { type: "content_block_delta", index, delta: { type: "input_json_delta", partial_json: args } }];
    yield ["content_block_stop", { type: "content_block_stop", index }];
    index++;
  }
  yield ["message_delta", { type: "message_delta", delta: { stop_reason: anthropicStop(script), stop_sequence: null }, usage: { output_tokens: 2 } }];
  yield ["message_stop", { type: "message_stop" }];
}

/**
 * Starts the provider.
 * @param {{ cors?: boolean, defaultScript?: Script }} [options] `cors: false` answers without CORS headers.
 */
export async function startFakeProvider(options = {}) {
  /** @type {Script[]} */
  const queue = [];
  /** @type {Recorded[]} */
  const requests = [];
  let cors = options.cors !== false;
  const defaultScript = options.defaultScript ?? { text: "OK" };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const corsHeaders = cors
      ? {
          "access-control-allow-origin": req.headers.origin ?? "*",
          "access-control-allow-headers": "*",
          "access-control-allow-methods": "POST, GET, OPTIONS",
        }
      : {};
    if (req.method === "OPTIONS") {
      res.writeHead(204, corsHeaders).end();
      return;
    }
    const chunks = [];
    for await (const c of req) chunks.push(c);
    let body;
    try {
      body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {
      body = undefined;
    }
    requests.push({ method: req.method ?? "", path: url.pathname, headers: req.headers, body });
    const anthropic = url.pathname.endsWith("/messages");
    const openai = url.pathname.endsWith("/chat/completions");
    if (req.method !== "POST" || (!anthropic && !openai)) {
      res.writeHead(404, { ...corsHeaders, "content-type": "application/json" }).end(JSON.stringify({ error: { message: "Not found" } }));
      return;
    }
    const next = queue.shift() ?? defaultScript;
    // A function scripts a reply from what the request carries (ids from earlier tool results).
    const script = typeof next === "function" ? await next(body) : next;
    if (script.delayMs) await sleep(script.delayMs);
    if (script.status && script.status >= 400) {
      const errorBody = script.errorBody ?? (anthropic ? { type: "error", error: { type: "api_error", message: "Provider failure" } } : { error: { message: "Provider failure", type: "server_error" } });
      res.writeHead(script.status, { ...corsHeaders, "content-type": "application/json" }).end(JSON.stringify(errorBody));
      return;
    }
    const model = body?.model ?? "fake-model";
    if (!body?.stream) {
      const whole = JSON.stringify(anthropic ? anthropicWhole(script, model) : openAiWhole(script, model));
      res.writeHead(200, { ...corsHeaders, "content-type": "application/json" }).end(script.appendDone ? `${whole}\n\ndata: [DONE]\n\n` : whole);
      return;
    }
    res.writeHead(200, { ...corsHeaders, "content-type": "text/event-stream", "cache-control": "no-cache", connection: "keep-alive" });
    let n = 0;
    let closed = false;
    req.on("close", () => (closed = true));
    res.on("close", () => (closed = true));
    const events = anthropic
      ? [...anthropicStream(script, model)].map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`)
      : [...openAiStream(script, model)].map((data) => `data: ${JSON.stringify(data)}\n\n`).concat(["data: [DONE]\n\n"]);
    for (const e of events) {
      if (closed) return;
      if (script.cutAfter !== undefined && n >= script.cutAfter) {
        res.destroy();
        return;
      }
      res.write(e);
      n++;
      if (script.chunkDelayMs) await sleep(script.chunkDelayMs);
    }
    res.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    /** The OpenAI-compatible base address; the Anthropic one is the same. */
    baseUrl: `http://127.0.0.1:${port}/v1`,
    requests,
    /** Queues replies for the next requests, in order. */
    script(...scripts) {
      queue.push(...scripts);
    },
    setCors(on) {
      cors = on;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve(undefined));
      }),
  };
}

/**
 * The tool results a request carries, newest last, as {toolCallId, name, output}
 * (the output parsed from JSON; text when it is not JSON), in either format.
 */
export function toolResults(body) {
  const out = [];
  const parse = (v) => {
    if (typeof v !== "string") return v;
    try {
      return JSON.parse(v);
    } catch {
      return v;
    }
  };
  for (const m of body?.messages ?? []) {
    if (m.role === "tool") out.push({ toolCallId: m.tool_call_id, output: parse(m.content) });
    if (m.role === "user" && Array.isArray(m.content)) {
      for (const part of m.content) if (part.type === "tool_result") out.push({ toolCallId: part.tool_use_id, output: parse(typeof part.content === "string" ? part.content : part.content?.[0]?.text) });
    }
  }
  return out;
}
