// The three requests against the local test server's AI and the fake provider,
// read through the real provider packages.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestServer, type TestServer } from "../../testing/server/server.mjs";
import { addAiRoutes } from "../../testing/server/ai.mjs";
import { startFakeProvider, type FakeProvider } from "../../testing/ai-provider/server.mjs";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const tokens = { value: "good" as string | null, cleared: 0 };
vi.mock("@/platform/use-session", () => ({
  getPlatform: () => ({
    tokenStore: {
      get: async () => tokens.value,
      set: async (t: string) => void (tokens.value = t),
      clear: async () => {
        tokens.value = null;
        tokens.cleared++;
      },
    },
    aiKeyStore: { get: async () => null, set: async () => {}, clear: async () => {} },
  }),
}));
const memory = stubLocalStorage();

const { SERVER_URL_KEY } = await import("@/accounts/server");
const { streamAssist, streamChat, summarizeChat } = await import("@/ai/client");
const { aiErrorMessage, AiNeedsSyncError, AiRequestError, PROVIDER_UNREACHABLE } = await import("@/ai/errors");
const { testDeviceProvider } = await import("@/ai/connection-test");
const { DEFAULT_AI_CONFIG } = await import("@/ai/config");
type AiConfig = import("@/ai/config").AiConfig;

let server: TestServer;
let provider: FakeProvider;
let closedBaseUrl = "";
beforeAll(async () => {
  server = addAiRoutes(await startTestServer());
  provider = await startFakeProvider();
  const gone = await startFakeProvider();
  closedBaseUrl = gone.baseUrl;
  await gone.close();
});
afterAll(async () => {
  await server.close();
  await provider.close();
});
beforeEach(() => {
  memory.clear();
  memory.set(SERVER_URL_KEY, server.origin);
  tokens.value = "good";
  tokens.cleared = 0;
  server.state.ai.next = [];
  server.state.ai.requests = [];
  provider.requests.length = 0;
});

const serverAi = { enabled: true, model: "server-model" };
const onServer = { workspaceId: "w/1", serverAi, config: DEFAULT_AI_CONFIG, onServer: true };
const device = (over: Partial<AiConfig> = {}): AiConfig => ({ ...DEFAULT_AI_CONFIG, enabled: true, baseUrl: provider.baseUrl, model: "fake-1", ...over });
const chatCtx = (config: AiConfig) => ({ ...onServer, config, userId: "u", canEdit: true, timeZone: "UTC" });

async function collect<T>(it: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const x of it) out.push(x);
  return out;
}
async function failure(p: Promise<unknown>): Promise<unknown> {
  return p.then(() => null, (e: unknown) => e);
}

describe("server AI", () => {
  it("assist passes streamed and whole text on, to the encoded workspace path with the bearer token", async () => {
    server.state.ai.next.push({ text: ["Hel", "lo"] }, { text: "Whole", whole: true });
    expect((await collect(streamAssist(onServer, { action: "fix", selection: "x" }))).join("")).toBe("Hello");
    expect(await collect(streamAssist(onServer, { action: "fix" }))).toEqual(["Whole"]);
    const [first] = server.state.ai.requests;
    expect(first.path).toBe("/api/v1/workspaces/w%2F1/ai/assist");
    expect(first.token).toBe("good");
    expect(first.body).toEqual({ action: "fix", selection: "x" });
  });

  it("chat streams events and a summary comes back trimmed", async () => {
    server.state.ai.next.push({ text: ["A", "B"] }, { summary: "  short  " });
    const events = await collect(streamChat(chatCtx(DEFAULT_AI_CONFIG), { messages: [{ role: "user", content: "hi" }], allowWithoutAsking: false }));
    expect(events).toEqual([
      { type: "text-delta", text: "A" },
      { type: "text-delta", text: "B" },
      { type: "finish", model: "server-model", finishReason: "stop" },
    ]);
    expect(await summarizeChat(onServer, { messages: [{ role: "user", content: "x" }] })).toBe("short");
  });

  it.each([
    ["AI_CONCURRENCY_LIMIT", 429, "Another AI request is still running. Wait a moment and try again."],
    ["AI_DISABLED", 503, "AI is switched off on this server for now. Try again later."],
    ["SOMETHING_ELSE", 500, "It broke"],
  ])("an error %s shows its text and keeps only known codes", async (code, status, text) => {
    server.state.ai.next.push({ error: [status, code, "It broke"] });
    const e = await failure(collect(streamAssist(onServer, { action: "improve" })));
    expect(e).toBeInstanceOf(AiRequestError);
    expect((e as InstanceType<typeof AiRequestError>).status).toBe(status);
    expect((e as InstanceType<typeof AiRequestError>).code).toBe(code === "SOMETHING_ELSE" ? undefined : code);
    expect(aiErrorMessage(e)).toBe(text);
  });

  it("a 401 of the server clears the session token; a provider's 401 does not", async () => {
    tokens.value = "expired";
    const e = await failure(summarizeChat(onServer, { messages: [] }));
    expect((e as Error).message).toBe("Sign in again");
    expect(tokens.cleared).toBe(1);
    tokens.value = "good";
    provider.script({ status: 401, errorBody: { error: { message: "Invalid API key" } } });
    const result = await testDeviceProvider(device({ apiKey: "abc" }));
    expect(result).toEqual({ ok: false, message: "Invalid API key" });
    expect(tokens.cleared).toBe(1);
  });

  it("a workspace only on this device never calls the server", async () => {
    const local = { ...onServer, onServer: false };
    const e = await failure(collect(streamAssist(local, { action: "fix" })));
    expect(e).toBeInstanceOf(AiNeedsSyncError);
    expect((e as Error).message).toBe("Server AI works on synced workspaces. Sync this workspace to use it, or use your own API key.");
    const events = await collect(streamChat({ ...chatCtx(DEFAULT_AI_CONFIG), onServer: false, serverAi: { enabled: true, metered: true } }, { messages: [], allowWithoutAsking: false }));
    expect(events).toEqual([{ type: "error", message: "Norvane AI works on synced workspaces. Sync this workspace to use it, or use your own API key." }]);
    expect(server.state.ai.requests).toHaveLength(0);
  });

  it("with no source, each request says AI is not configured", async () => {
    const off = { ...onServer, serverAi: null };
    expect(((await failure(collect(streamAssist(off, { action: "fix" })))) as Error).message).toBe("AI is not configured. Open Settings > AI to connect a provider.");
    expect(((await failure(summarizeChat(off, { messages: [] }))) as Error).message).toBe("AI is not configured.");
  });
});

describe("device provider", () => {
  it("auto uses a usable device over the server; assist streams from it", async () => {
    provider.script({ text: ["Sho", "rter"] });
    const pieces = await collect(streamAssist({ ...onServer, config: device() }, { action: "shorter", selection: "long text", pageTitle: "P" }));
    expect(pieces.join("")).toBe("Shorter");
    expect(server.state.ai.requests).toHaveLength(0);
    const req = provider.requests[0];
    expect(req.path).toBe("/v1/chat/completions");
    expect(req.headers.authorization).toBe("Bearer not-needed");
    expect(req.body.messages.at(-1).content).toContain("Selected text:\n<note_content>\nlong text\n</note_content>");
  });

  it("the Anthropic interface gets the browser-access header and streams tool calls", async () => {
    provider.script({ text: "Looking", toolCalls: [{ id: "t1", name: "search", input: { q: "x" } }] });
    const { streamDeviceChat } = await import("@/ai/chat/device-chat");
    const { tool } = await import("ai");
    const { z } = await import("zod");
    const config = device({ protocol: "anthropic", apiKey: "sk-ant-secretsecret" });
    provider.script({ text: "Done" });
    const ctx = {
      ...chatCtx(config),
      tools: () => ({ search: tool({ inputSchema: z.object({ q: z.string() }), execute: async ({ q }: { q: string }) => ({ hits: [q] }) }) }),
    };
    const events = await collect(streamDeviceChat(config, ctx, { messages: [{ role: "user", content: "find x" }], allowWithoutAsking: false }));
    expect(provider.requests[0].path).toBe("/v1/messages");
    expect(provider.requests[0].headers["anthropic-dangerous-direct-browser-access"]).toBe("true");
    expect(provider.requests[0].headers["x-api-key"]).toBe("sk-ant-secretsecret");
    expect(events).toEqual([
      { type: "text-delta", text: "Looking" },
      { type: "tool-call", toolCallId: "t1", toolName: "search", input: { q: "x" } },
      { type: "tool-result", toolCallId: "t1", toolName: "search", output: { hits: ["x"] } },
      { type: "text-delta", text: "Done" },
      { type: "finish", model: "fake-1", finishReason: "stop" },
    ]);
  });

  it.each<[string, Parameters<FakeProvider["script"]>[0] | null, Partial<AiConfig>, { ok: true; reply: string } | { ok: false; message: string }]>([
    ["a gateway that appends data: [DONE]", { text: " OK ", appendDone: true }, {}, { ok: true, reply: "OK" }],
    ["an empty reply", { text: "" }, {}, { ok: true, reply: "OK" }],
    ["an Anthropic gateway", { text: "Hi" }, { protocol: "anthropic" }, { ok: true, reply: "Hi" }],
    ["no base address", null, { baseUrl: "" }, { ok: false, message: "Enter a base URL first." }],
    ["no model", null, { model: " " }, { ok: false, message: "Enter a model ID first." }],
    ["plain http to another host", null, { baseUrl: "http://example.com/v1" }, { ok: false, message: "Plain http:// is only allowed for this computer (localhost or 127.0.0.1). Use https:// for other hosts." }],
    [
      "an error quoting the bearer token and the key",
      { status: 400, errorBody: { error: { message: "Bad header Bearer abc.def-123 for key my-literal-key and sk-proj-AAAAbbbb1234" } } },
      { apiKey: "my-literal-key" },
      { ok: false, message: "Bad header Bearer [redacted] for key [redacted] and [redacted]" },
    ],
    ["a long error is cut", { status: 500, errorBody: { error: { message: "x".repeat(400) } } }, {}, { ok: false, message: "x".repeat(300) }],
    ["an unreachable provider", null, { baseUrl: "closed" }, { ok: false, message: PROVIDER_UNREACHABLE }],
  ])("connection test: %s", async (_name, script, over, expected) => {
    if (script) provider.script(script);
    const result = await testDeviceProvider(device({ ...over, ...(over.baseUrl === "closed" ? { baseUrl: closedBaseUrl } : {}) }));
    if (expected.ok) {
      expect(result).toMatchObject({ ok: true, reply: expected.reply });
      expect((result as { latencyMs: number }).latencyMs).toBeGreaterThanOrEqual(1);
      expect(provider.requests[0].body.max_tokens ?? provider.requests[0].body.max_tokens).toBe(8);
    } else expect(result).toEqual(expected);
  });

  it("a connection cut mid-stream ends with the provider's error, not a success", async () => {
    provider.script({ text: ["a", "b", "c"], cutAfter: 2 });
    const e = await failure(collect(streamAssist({ ...onServer, config: device() }, { action: "longer", selection: "s" })));
    expect(e).toBeInstanceOf(Error);
    expect((e as Error).message).not.toBe("");
  });
});

describe("device chat loop", () => {
  const searchTool = async (fail = false) => {
    const { tool } = await import("ai");
    const { z } = await import("zod");
    return {
      search: tool({
        inputSchema: z.object({ q: z.string() }),
        execute: async ({ q }: { q: string }) => {
          if (fail) throw new Error(`index broken for Bearer tok123456`);
          return { hits: [q] };
        },
      }),
    };
  };

  it("stops after 13 steps; the last two steps offer no tools and carry the limit paragraph", async () => {
    const { streamDeviceChat, STEP_LIMIT_PARAGRAPH } = await import("@/ai/chat/device-chat");
    const tools = await searchTool();
    for (let i = 0; i < 13; i++) provider.script({ toolCalls: [{ id: `c${i}`, name: "search", input: { q: String(i) } }] });
    const config = device();
    const events = await collect(streamDeviceChat(config, { ...chatCtx(config), tools: () => tools }, { messages: [{ role: "user", content: "go" }], allowWithoutAsking: false }));
    expect(provider.requests).toHaveLength(13);
    expect(events.at(-1)).toEqual({ type: "finish", model: "fake-1", finishReason: "tool-calls" });
    const system = (i: number) => provider.requests[i].body.messages[0].content as string;
    expect(provider.requests[10].body.tools).toHaveLength(1);
    expect(system(10)).not.toContain(STEP_LIMIT_PARAGRAPH);
    for (const i of [11, 12]) {
      expect(provider.requests[i].body.tools ?? []).toHaveLength(0);
      expect(system(i)).toContain(STEP_LIMIT_PARAGRAPH);
    }
  });

  it("a failing tool becomes a result with the redacted error, and the loop goes on", async () => {
    const { streamDeviceChat } = await import("@/ai/chat/device-chat");
    const tools = await searchTool(true);
    provider.script({ toolCalls: [{ id: "c1", name: "search", input: { q: "x" } }] }, { text: "Sorry" });
    const config = device();
    const events = await collect(streamDeviceChat(config, { ...chatCtx(config), tools: () => tools }, { messages: [{ role: "user", content: "go" }], allowWithoutAsking: false }));
    expect(events).toContainEqual({ type: "tool-result", toolCallId: "c1", toolName: "search", output: { error: "index broken for Bearer [redacted]" } });
    expect(events.at(-2)).toEqual({ type: "text-delta", text: "Sorry" });
  });

  it("aborting ends the stream quietly; a provider error becomes one error event", async () => {
    const { streamDeviceChat } = await import("@/ai/chat/device-chat");
    const config = device();
    provider.script({ text: ["a", "b", "c", "d"], chunkDelayMs: 50 });
    const ac = new AbortController();
    const seen: unknown[] = [];
    for await (const e of streamDeviceChat(config, chatCtx(config), { messages: [{ role: "user", content: "go" }], allowWithoutAsking: false }, ac.signal)) {
      seen.push(e);
      ac.abort();
    }
    expect(seen).toEqual([{ type: "text-delta", text: "a" }]);
    provider.script({ status: 500, errorBody: { error: { message: "overloaded" } } });
    const events = await collect(streamDeviceChat(config, chatCtx(config), { messages: [{ role: "user", content: "go" }], allowWithoutAsking: false }));
    expect(events[0]).toEqual({ type: "error", message: "overloaded" });
  });
});
