import { describe, expect, it } from "vitest";
import { getPlatform, isAppPlatform, loadDesktopPlatform, setPlatform } from "@/platform/use-session";

describe("platform registry", () => {
  it("is empty until the desktop platform is loaded, once", async () => {
    expect(getPlatform()).toBeNull();
    expect(isAppPlatform()).toBe(false);
    const [a, b] = await Promise.all([loadDesktopPlatform(), loadDesktopPlatform()]);
    expect(a).toBe(b);
    expect(getPlatform()).toBe(a);
    expect(a.kind).toBe("desktop");
    expect(isAppPlatform()).toBe(true);
    setPlatform({ kind: "web", tokenStore: a.tokenStore });
    expect(isAppPlatform()).toBe(false);
  });
});
