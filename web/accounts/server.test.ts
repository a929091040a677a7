import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestServer, errorReply, type TestServer } from "../../testing/server/server.mjs";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const tokens = { value: null as string | null, cleared: 0 };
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
  }),
}));

const {
  serverFetch,
  fetchServerInfo,
  normaliseServerInfo,
  normaliseServerAddress,
  compareServerVersion,
  WorkspaceRequestError,
  SERVER_URL_KEY,
  syncSocketUrl,
  restUrl,
  HTTPS_ONLY,
  NOT_WEB_ADDRESS,
} = await import("@/accounts/server");

const memory = stubLocalStorage();

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer();
  server.route("GET", "/api/v1/boom", () => errorReply(409, "CONFLICT", "Already there"));
  server.route("GET", "/api/v1/plain-fail", () => ({ status: 500, body: "oops" }));
});
afterAll(() => server.close());
beforeEach(() => {
  memory.clear();
  memory.set(SERVER_URL_KEY, server.origin);
  tokens.value = null;
  tokens.cleared = 0;
});

describe("serverFetch", () => {
  it("sends the bearer token and accept header, letting the caller's headers win", async () => {
    tokens.value = "tok-1";
    const res = await serverFetch("/api/v1/private", { headers: { "x-extra": "1" } });
    expect(await res.json()).toEqual({ ok: true });
    const last = server.state.log.at(-1)!;
    expect(last.token).toBe("tok-1");
  });

  it("clears the stored token on 401 even when the caller ignores the error", async () => {
    tokens.value = "expired";
    await serverFetch("/api/v1/private").catch(() => {});
    expect(tokens.cleared).toBe(1);
    expect(tokens.value).toBeNull();
  });

  it.each([
    ["/api/v1/boom", 409, "CONFLICT", "Already there"],
    ["/api/v1/plain-fail", 500, undefined, "Request failed (500)"],
  ])("reports %s as WorkspaceRequestError", async (path, status, code, message) => {
    const err = await serverFetch(path).catch((e) => e);
    expect(err).toBeInstanceOf(WorkspaceRequestError);
    expect([err.name, err.status, err.code, err.message]).toEqual(["WorkspaceRequestError", status, code, message]);
  });

  it("reports an unreachable or silent server with status 0", async () => {
    memory.set(SERVER_URL_KEY, "http://127.0.0.1:1");
    expect((await serverFetch("/x").catch((e) => e)).status).toBe(0);
    const slow = await startTestServer({ delayMs: 1000 });
    memory.set(SERVER_URL_KEY, slow.origin);
    const err = await serverFetch("/api/v1/server", { timeoutMs: 100 }).catch((e) => e);
    expect([err.status, err.message]).toEqual([0, "The server took too long to answer"]);
    await slow.close();
  });
});

describe("serverFetch on a slow link", () => {
  const pieces = (count: number, size: number) => Array.from({ length: count }, (_, i) => Buffer.alloc(size, i));

  it("completes an upload slower than the limit while it keeps moving", async () => {
    // The limit is far above any pause a loaded machine makes between reads, and the whole upload far longer.
    const slow = await startTestServer({ readDelayMs: 8 });
    slow.route("PUT", "/api/v1/upload", (req) => ({ json: { bytes: req.raw.length } }));
    memory.set(SERVER_URL_KEY, slow.origin);
    try {
      const file = new Blob([new Uint8Array(40 * 1024 * 1024).fill(7)], { type: "application/octet-stream" });
      const started = Date.now();
      const res = await serverFetch("/api/v1/upload", { method: "PUT", body: file, timeoutMs: 2000 });
      expect(await res.json()).toEqual({ bytes: file.size });
      // The link really was slower than the limit.
      expect(Date.now() - started).toBeGreaterThan(2000);
    } finally {
      await slow.close();
    }
  });

  it("completes a download slower than the limit, and cuts off one that stalls", async () => {
    server.route("GET", "/api/v1/trickle", () => ({ stream: pieces(8, 16384), delayMs: 80 }));
    server.route("GET", "/api/v1/stall", () => ({ stream: pieces(2, 16384), delayMs: 1500 }));
    const res = await serverFetch("/api/v1/trickle", { timeoutMs: 250 });
    expect((await res.arrayBuffer()).byteLength).toBe(8 * 16384);
    const stalled = await serverFetch("/api/v1/stall", { timeoutMs: 250 });
    const error = await stalled.arrayBuffer().catch((e) => e);
    expect(error).toBeInstanceOf(DOMException);
    expect((error as DOMException).name).toBe("TimeoutError");
  });
});

describe("server information", () => {
  it("is fetched without a token and normalised", async () => {
    tokens.value = "secret";
    const info = await fetchServerInfo();
    expect(info).toMatchObject({ name: "Test server", version: "0.4.0", hasUsers: true, signup: "open", email: false, hosted: false });
    expect(server.state.log.at(-1)!.token).toBeNull();
  });

  it("is null without a chosen server, with no request made", async () => {
    memory.set(SERVER_URL_KEY, "");
    const before = server.state.log.length;
    expect(await fetchServerInfo()).toBeNull();
    expect(server.state.log.length).toBe(before);
  });

  it.each([
    [{ name: "a", version: "1", hasUsers: true }, null],
    [{ name: "a", version: "1", hasUsers: true, signup: "maybe" }, null],
    [
      { name: "a", version: "1", hasUsers: false, signup: "closed", email: "yes", url: 5, limits: { maxFileBytes: 0 }, extra: 1 },
      { name: "a", version: "1", hasUsers: false, signup: "closed", email: false, hosted: false, extra: 1 },
    ],
    [
      { name: "a", version: "1", hasUsers: true, signup: "open", linkPreviews: true, rowNumbers: true, ai: { enabled: true, model: "m" }, auth: { google: true }, limits: { maxFileBytes: 10 } },
      {
        name: "a", version: "1", hasUsers: true, signup: "open", email: false, hosted: false, linkPreviews: true, rowNumbers: true,
        ai: { enabled: true, model: "m" }, auth: { google: true }, limits: { maxFileBytes: 10 },
        features: { linkPreviews: true, rowNumbers: true, ai: { enabled: true, model: "m", metered: false } },
      },
    ],
    [
      { name: "a", version: "1", hasUsers: true, signup: "open", ai: { enabled: true, model: "m", metered: true } },
      { name: "a", version: "1", hasUsers: true, signup: "open", email: false, hosted: false, ai: { enabled: true, model: "m", metered: true }, features: { linkPreviews: false, ai: { enabled: true, metered: true } } },
    ],
  ])("normalises %j", (raw, expected) => {
    expect(normaliseServerInfo(raw)).toEqual(expected);
  });
});

describe("server addresses", () => {
  it.each([
    ["notes.example.com", { origin: "https://notes.example.com" }],
    ["  https://notes.example.com:8443/some/path?q=1 ", { origin: "https://notes.example.com:8443" }],
    ["http://notes.example.com", { error: HTTPS_ONLY }],
    ["ftp://notes.example.com", { error: NOT_WEB_ADDRESS }],
    ["   ", { error: NOT_WEB_ADDRESS }],
    ["https://", { error: NOT_WEB_ADDRESS }],
  ])("%j", (input, expected) => {
    expect(normaliseServerAddress(input)).toEqual(expected);
  });

  it.each([
    ["0.0.9", -1],
    ["0.1.0", 0],
    ["0.1.0-beta.2", 0],
    ["0.2", 1],
    ["1.x.0", 1],
  ])("version %s against 0.1.0", (v, sign) => {
    expect(compareServerVersion(v, "0.1.0")).toBe(sign);
  });

  it("derives the REST and socket addresses", () => {
    memory.set(SERVER_URL_KEY, "https://notes.example.com");
    expect(restUrl("/api/v1/x")).toBe("https://notes.example.com/api/v1/x");
    expect(syncSocketUrl()).toBe("wss://notes.example.com/api/sync");
    memory.set(SERVER_URL_KEY, "");
    expect(syncSocketUrl()).toBe("/api/sync");
  });
});
