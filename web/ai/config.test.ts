import { beforeEach, describe, expect, it, vi } from "vitest";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const keyring = { value: null as string | null, fail: null as string | null, sets: 0 };
vi.mock("@/platform/use-session", () => ({
  getPlatform: () => ({
    aiKeyStore: {
      get: async () => {
        if (keyring.fail) throw keyring.fail;
        return keyring.value;
      },
      set: async (k: string) => {
        if (keyring.fail) throw keyring.fail;
        keyring.sets++;
        keyring.value = k;
      },
      clear: async () => {
        if (keyring.fail) throw keyring.fail;
        keyring.value = null;
      },
    },
  }),
}));

const memory = stubLocalStorage();

const cfg = await import("@/ai/config");
const { AI_CONFIG_KEY, normalizeAiConfig, DEFAULT_AI_CONFIG } = cfg;

const stored = () => JSON.parse(memory.get(AI_CONFIG_KEY) ?? "null");

beforeEach(() => {
  memory.clear();
  Object.assign(keyring, { value: null, fail: null, sets: 0 });
  cfg.resetAiConfigForTests();
});

describe("AI configuration", () => {
  it.each([
    ["nothing", undefined, {}],
    ["an array", [1], {}],
    ["enabled only when true", { enabled: "true" }, {}],
    ["an unknown protocol", { protocol: "grpc" }, {}],
    ["an unknown source", { source: "cloud" }, {}],
    ["trailing slashes and spaces", { baseUrl: "  https://x.test/v1///  ", model: " m ", apiKey: " k " }, { baseUrl: "https://x.test/v1", model: "m", apiKey: "k" }],
    ["kept values", { enabled: true, protocol: "anthropic", source: "server", allowWithoutAsking: true }, { enabled: true, protocol: "anthropic", source: "server", allowWithoutAsking: true }],
  ])("normalises %s", (_name, raw, diff) => {
    expect(normalizeAiConfig(raw)).toEqual({ ...DEFAULT_AI_CONFIG, ...diff });
  });

  it("keeps the key in the keyring, never in the stored record, and notifies readers", async () => {
    const seen: string[] = [];
    const stop = cfg.subscribeAiConfig(() => seen.push(cfg.readAiConfig().apiKey));
    const saved = await cfg.saveAiConfig({ enabled: true, baseUrl: "http://127.0.0.1:9/v1/", model: "m", apiKey: "sk-secret-123" });
    stop();
    expect(saved.apiKey).toBe("sk-secret-123");
    expect(saved.baseUrl).toBe("http://127.0.0.1:9/v1");
    expect(keyring.value).toBe("sk-secret-123");
    expect(memory.get(AI_CONFIG_KEY)).not.toContain("sk-secret");
    expect(seen.at(-1)).toBe("sk-secret-123");
    // A new page reads the key back from the keyring.
    cfg.resetAiConfigForTests();
    expect((await cfg.loadAiConfig()).apiKey).toBe("sk-secret-123");
  });

  it("moves a key found in the record into the keyring, and leaves it only once the keyring holds it", async () => {
    memory.set(AI_CONFIG_KEY, JSON.stringify({ enabled: true, baseUrl: "https://a.test", model: "m", apiKey: "sk-old-key-1" }));
    keyring.fail = "keyring locked";
    expect((await cfg.loadAiConfig()).apiKey).toBe("sk-old-key-1");
    expect(stored().apiKey).toBe("sk-old-key-1");

    keyring.fail = null;
    cfg.resetAiConfigForTests();
    expect((await cfg.loadAiConfig()).apiKey).toBe("sk-old-key-1");
    expect(keyring.value).toBe("sk-old-key-1");
    expect(stored()).toEqual({ enabled: true, protocol: "openai-compatible", baseUrl: "https://a.test", model: "m", source: "auto", allowWithoutAsking: false });
  });

  it("a failing keyring on save or clear changes nothing and reports its text", async () => {
    await cfg.saveAiConfig({ enabled: true, baseUrl: "https://a.test", model: "m", apiKey: "sk-first-1" });
    const before = memory.get(AI_CONFIG_KEY);
    keyring.fail = "credential store: locked";
    await expect(cfg.saveAiConfig({ enabled: true, baseUrl: "https://b.test", model: "n", apiKey: "sk-second-2" })).rejects.toBe("credential store: locked");
    await expect(cfg.clearAiConfig()).rejects.toBe("credential store: locked");
    expect(memory.get(AI_CONFIG_KEY)).toBe(before);
    expect(cfg.readAiConfig().apiKey).toBe("sk-first-1");
    keyring.fail = null;
    await cfg.clearAiConfig();
    expect(memory.has(AI_CONFIG_KEY)).toBe(false);
    expect(keyring.value).toBeNull();
    expect(cfg.readAiConfig()).toEqual(DEFAULT_AI_CONFIG);
  });

  it.each([
    ["https://api.test/v1", null],
    ["http://127.0.0.1:11434/v1", null],
    ["http://localhost:8080", null],
    ["http://gateway.lan/v1", "Plain http:// is only allowed for this computer (localhost or 127.0.0.1). Use https:// for other hosts."],
    ["ftp://x.test", "Base URL must start with http:// or https://."],
    ["not a url", "Base URL must be a valid http:// or https:// URL."],
  ])("base address %s", (url, problem) => {
    expect(cfg.baseUrlProblem(url)).toBe(problem);
  });
});
