import { describe, expect, it } from "vitest";
import { splitLockedSources } from "@/e2ee/locked-sources";
import type { PageLock } from "@/e2ee/use-page-lock";

describe("daily-task sources under the lock state", () => {
  const sources = ["plain", "sealed"];
  const encrypted = (s: string) => s === "sealed";
  it.each([
    ["open", ["plain", "sealed"], [], false],
    ["loading", ["plain"], [], true],
    ["locked", ["plain"], ["sealed"], false],
    ["waiting", ["plain"], ["sealed"], false],
    ["not-set-up", ["plain"], ["sealed"], false],
  ] as const)("%s", (lock, openable, locked, keysLoading) => {
    expect(splitLockedSources(sources, encrypted, lock as PageLock)).toEqual({ openable, locked, keysLoading });
  });
  it("no encrypted source: nothing waits for keys", () => {
    expect(splitLockedSources(["plain"], encrypted, "loading")).toEqual({ openable: ["plain"], locked: [], keysLoading: false });
  });
});
