// The server's own assistant on the local Norvane server: POST :ws/ai/chat
// answers members with a scripted event stream (server-sent events), the way
// the server-side assistant reports its tool calls and their results (with
// the activity ids of the changes it made).
//
// Off until a test turns it on (`server.serverAi`): `enable(feature?)` puts
// `ai` ({enabled: true, model: "server-model"} unless given) in the server
// information; `script(events)` queues the events of the next answer (else
// one text piece and the finish); `requests` holds the request bodies.

/**
 * @param {{ route(method: string, re: RegExp, handler: Function): void, error: Function, readJson: Function,
 *   roleOf(ws: string, user: string): string | null }} ctx
 */
export function addServerAiRoutes({ route, error, readJson, roleOf }) {
  const state = { feature: null, next: [], requests: [] };
  route("POST", /^\/api\/v1\/workspaces\/([^/]+)\/ai\/chat$/, async ({ req, res, params: [ws], user }) => {
    if (!state.feature) return error(res, 404, "NOT_FOUND", "The server's AI is off");
    if (!roleOf(ws, user.id)) return error(res, 403, "FORBIDDEN", "Not a member of this workspace");
    state.requests.push(await readJson(req));
    const events = state.next.shift() ?? [
      { type: "text-delta", text: "Server answer" },
      { type: "finish", model: state.feature.model, finishReason: "stop" },
    ];
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-store" });
    res.end(events.map((e) => `data: ${JSON.stringify(e)}\n\n`).join(""));
  });
  return {
    /** The `ai` entry of the server information while on. */
    feature: () => state.feature,
    enable: (feature = { enabled: true, model: "server-model" }) => {
      state.feature = feature;
    },
    script: (events) => state.next.push(events),
    requests: state.requests,
  };
}
