import { describe, expect, it } from "vitest";
import { firstVisibleSettingsPage, settingsAlias, visibleSettingsPages, type SettingsInputs } from "@/settings/registry";

const base: SettingsInputs = {
  hasUsers: false,
  hosted: false,
  signedIn: false,
  onServer: false,
  nativeHost: false,
  phone: false,
  e2ee: false,
};

describe("visible settings pages", () => {
  it.each<[string, Partial<SettingsInputs>, string[]]>([
    ["a desktop device without a server", { nativeHost: true }, ["general", "sync", "data", "ai", "appearance", "shortcuts", "storage", "about"]],
    ["a browser without a server", {}, ["general", "data", "ai", "appearance", "shortcuts", "storage", "about"]],
    ["a phone", { nativeHost: true, phone: true }, ["general", "sync", "data", "ai", "appearance", "storage", "about"]],
    [
      "signed in on a server workspace with encryption",
      { hasUsers: true, signedIn: true, onServer: true, e2ee: true, nativeHost: true },
      ["account", "encryption", "general", "members", "sync", "data", "ai", "api", "activity", "appearance", "shortcuts", "storage", "about"],
    ],
    ["a server with users, signed out", { hasUsers: true }, ["account", "general", "sync", "data", "ai", "appearance", "shortcuts", "storage", "about"]],
  ])("%s", (_, inputs, ids) => {
    expect(visibleSettingsPages({ ...base, ...inputs }).map((p) => p.id)).toEqual(ids);
  });

  it("hides pages this version has no screen for, and falls back to general", () => {
    const built = new Set(["appearance", "about"]);
    const pages = visibleSettingsPages(base, (id) => built.has(id));
    expect(pages.map((p) => p.id)).toEqual(["appearance", "about"]);
    expect(firstVisibleSettingsPage(pages)).toBe("appearance");
    expect(firstVisibleSettingsPage([])).toBe("general");
  });
});

describe("settings aliases", () => {
  it.each<[string, ReturnType<typeof settingsAlias>]>([
    ["#files", { page: "storage" }],
    ["files", { page: "storage" }],
    ["#ai-device", { page: "ai", hash: "ai-device" }],
    ["#api-tokens", { page: "api" }],
    ["#members", { page: "members" }],
    ["#toString", undefined],
    ["#nothing", undefined],
  ])("%s", (fragment, expected) => {
    expect(settingsAlias(fragment)).toEqual(expected);
  });
});
