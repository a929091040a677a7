import { describe, expect, it, vi } from "vitest";
import { createUpdateCheck } from "@/app/updates/use-update-check";
import { downloadingText, installUpdate, type InstallDeps } from "@/app/updates/update-notice";
import type { UpdateInfo } from "@/platform/types";

const offer = (version: string, canInstall = true): UpdateInfo => ({ version, notes: "", canInstall });

describe("update check state", () => {
  it("joins a running check, and keeps Later only for the same version", async () => {
    const answers = [offer("0.14.0"), offer("0.14.0"), offer("0.14.1")];
    const check = vi.fn(async () => answers.shift() ?? null);
    const u = createUpdateCheck(() => ({ check }), () => 42);

    const a = u.checkForUpdates();
    const b = u.checkForUpdates();
    expect(b).toBe(a);
    expect(u.state.get().checking).toBe(true);
    await a;
    expect(check).toHaveBeenCalledTimes(1);
    expect(u.state.get()).toMatchObject({ checking: false, available: offer("0.14.0"), lastChecked: 42, dismissed: false });

    u.dismissUpdate();
    await u.checkForUpdates();
    expect(u.state.get()).toMatchObject({ available: offer("0.14.0"), dismissed: true });
    await u.checkForUpdates();
    expect(u.state.get()).toMatchObject({ available: offer("0.14.1"), dismissed: false });
  });

  it("records a failed check's text and keeps the offer", async () => {
    let fail: unknown = null;
    const u = createUpdateCheck(() => ({
      check: async () => {
        if (fail !== null) throw fail;
        return offer("0.14.0");
      },
    }));
    await u.checkForUpdates();
    u.dismissUpdate();
    fail = new Error("The update was signed for version 0.12.0, not 0.15.0");
    await u.checkForUpdates();
    expect(u.state.get()).toMatchObject({ available: offer("0.14.0"), dismissed: true, lastError: "The update was signed for version 0.12.0, not 0.15.0" });
    fail = new Error("");
    await u.checkForUpdates();
    expect(u.state.get().lastError).toBe("The update check failed");
  });

  it("does nothing without a platform that updates", async () => {
    const u = createUpdateCheck(() => undefined);
    await u.checkForUpdates();
    expect(u.state.get().lastChecked).toBeNull();
  });
});

describe("installing", () => {
  it.each([
    [{ downloaded: 420, total: 1000 }, "Downloading Norvane 0.14.0... 42%"],
    [{ downloaded: 0, total: null }, "Downloading Norvane 0.14.0..."],
    [{ downloaded: 5, total: 0 }, "Downloading Norvane 0.14.0..."],
    [{ downloaded: 2000, total: 1000 }, "Downloading Norvane 0.14.0... 100%"],
  ])("progress %j reads %s", (p, text) => {
    expect(downloadingText("0.14.0", p)).toBe(text);
  });

  function deps(over: Partial<InstallDeps>) {
    const notices: [string, string, unknown][] = [];
    const notify = Object.assign(() => "", {
      loading: (t: string, o: unknown) => (notices.push(["loading", t, o]), ""),
      error: (t: string, o: unknown) => (notices.push(["error", t, o]), ""),
    }) as unknown as InstallDeps["notify"];
    return { notices, deps: { flushAll: async () => true, install: async () => {}, notify, onRetry: () => {}, ...over } };
  }

  it("does not install while the store has not confirmed its save", async () => {
    const install = vi.fn(async () => {});
    const { notices, deps: d } = deps({ flushAll: async () => false, install });
    await installUpdate(offer("0.14.0"), d);
    expect(install).not.toHaveBeenCalled();
    expect(notices.map(([k, t]) => `${k}:${t}`)).toEqual(["loading:Preparing Norvane 0.14.0...", "error:Not updated"]);
  });

  it("shows the progress and then the native error text", async () => {
    const { notices, deps: d } = deps({
      install: async (onProgress) => {
        onProgress({ downloaded: 1, total: 2 });
        throw "The update's signature does not match the downloaded file, so it was not installed.";
      },
    });
    await installUpdate(offer("0.14.0"), d);
    expect(notices.map(([k, t]) => `${k}:${t}`)).toEqual([
      "loading:Preparing Norvane 0.14.0...",
      "loading:Downloading Norvane 0.14.0... 50%",
      "error:Update failed",
    ]);
    expect(notices[2][2]).toMatchObject({ description: "The update's signature does not match the downloaded file, so it was not installed." });
  });
});
