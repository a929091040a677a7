import { describe, expect, it } from "vitest";
import { DEFAULT_AI_CONFIG, type AiConfig } from "@/ai/config";
import { editorAiAvailability, needsSyncText, resolveAiSource, sourceBadge, type ServerAi } from "@/ai/source";

const device = (over: Partial<AiConfig> = {}): AiConfig => ({ ...DEFAULT_AI_CONFIG, enabled: true, baseUrl: "https://x.test/v1", model: "m", ...over });
const server: ServerAi = { enabled: true, model: "srv" };
const metered: ServerAi = { enabled: true, model: "hidden", metered: true };

describe("resolveAiSource", () => {
  it.each<[string, AiConfig | null, ServerAi | null, string]>([
    ["auto prefers a usable device", device(), server, "device"],
    ["auto falls back to the server", device({ model: "" }), server, "server srv"],
    ["auto with a disabled device and no server", device({ enabled: false }), null, "off"],
    ["auto with a server that is off", null, { enabled: false }, "off"],
    ["device only, device unusable", device({ source: "device", baseUrl: "" }), server, "off"],
    ["device only", device({ source: "device" }), server, "device"],
    ["server only, even with a device", device({ source: "server" }), server, "server srv"],
    ["server only, server off", device({ source: "server" }), { enabled: false }, "off"],
    ["a metered server hides its model", null, metered, "server metered"],
  ])("%s", (_name, config, srv, expected) => {
    const s = resolveAiSource(config, srv);
    const text = s.mode === "server" ? ["server", s.model, s.metered ? "metered" : ""].filter(Boolean).join(" ") : s.mode;
    expect(text).toBe(expected);
  });

  it("names, badges and the needs-sync text follow the metered flag", () => {
    expect(needsSyncText(true)).toBe("Norvane AI works on synced workspaces. Sync this workspace to use it, or use your own API key.");
    expect(needsSyncText(false)).toMatch(/^Server AI works on synced workspaces\./);
    expect(sourceBadge(resolveAiSource(device(), null))).toBe("Device · m");
    expect(sourceBadge(resolveAiSource(null, metered))).toBe("Norvane AI");
    expect(sourceBadge(resolveAiSource(null, server))).toBe("Server · srv");
    expect(sourceBadge(resolveAiSource(null, { enabled: true }))).toBe("Server");
    expect(sourceBadge({ mode: "off" })).toBe("Off");
  });

  it("the editor offers assist only on writable, unencrypted pages", () => {
    const on = resolveAiSource(device(), null);
    expect(editorAiAvailability(on, { writable: true, encrypted: false })).toEqual({ assist: true, chat: true, reason: null });
    expect(editorAiAvailability(on, { writable: false, encrypted: false })).toEqual({ assist: false, chat: true, reason: null });
    expect(editorAiAvailability(on, { writable: true, encrypted: true })).toEqual({ assist: false, chat: false, reason: "AI isn't available on encrypted pages" });
    expect(editorAiAvailability({ mode: "off" }, { writable: true, encrypted: true })).toEqual({ assist: false, chat: false, reason: null });
  });
});
