// The server's AI on the local test server: the `ai` feature of the server
// information and POST …/ai/assist, …/ai/chat and …/ai/chat/summarize.
// Replies are scripted in `state.ai.next` (taken in order), else a default:
//   { text: ["Hel", "lo"] }            streamed pieces (assist: plain text; chat: events)
//   { text: "whole", whole: true }     the whole answer in one body (assist) or JSON (chat)
//   { events: [...] }                  chat: these event objects as the stream
//   { error: [status, code, message] } an error reply
// A request without a session token, or with the token "expired", gets a 401.
import { errorReply } from "./server.mjs";

/**
 * @param {import("./server.mjs").TestServer} server
 * @param {{ enabled?: boolean, model?: string, metered?: boolean }} [feature]
 */
export function addAiRoutes(server, feature = { enabled: true, model: "server-model" }) {
  const state = server.state;
  state.ai = { next: [], requests: [] };
  if (state.info) state.info = { ...state.info, ai: feature };

  const take = (req) => {
    state.ai.requests.push({ path: req.path, body: req.body, headers: req.headers, token: req.token });
    if (!req.token || req.token === "expired") return { error: [401, "UNAUTHORIZED", "Sign in again"] };
    return state.ai.next.shift() ?? { text: ["Server ", "answer"] };
  };
  const fail = (s) => errorReply(...s.error);

  server.route("POST", "/api/v1/workspaces/:ws/ai/assist", async (req) => {
    const s = take(req);
    if (s.error) return fail(s);
    const pieces = Array.isArray(s.text) ? s.text : [s.text ?? ""];
    if (s.whole) return { headers: { "content-type": "text/plain; charset=utf-8" }, body: pieces.join("") };
    return { headers: { "content-type": "text/plain; charset=utf-8" }, stream: pieces, delayMs: s.delayMs };
  });

  server.route("POST", "/api/v1/workspaces/:ws/ai/chat", async (req) => {
    const s = take(req);
    if (s.error) return fail(s);
    const events = s.events ?? [
      ...(Array.isArray(s.text) ? s.text : [s.text ?? ""]).map((text) => ({ type: "text-delta", text })),
      { type: "finish", model: feature.model, finishReason: "stop" },
    ];
    const sse = events.map((e) => `data: ${JSON.stringify(e)}\n\n`);
    if (s.whole) return { headers: { "content-type": "text/event-stream" }, body: sse.join("") };
    return { headers: { "content-type": "text/event-stream" }, stream: sse, delayMs: s.delayMs };
  });

  server.route("POST", "/api/v1/workspaces/:ws/ai/chat/summarize", async (req) => {
    const s = take(req);
    if (s.error) return fail(s);
    return { json: { summary: s.summary ?? "A summary" } };
  });

  return server;
}
