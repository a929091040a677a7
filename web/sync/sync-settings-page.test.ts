import { describe, expect, it } from "vitest";
import type { ServerInfo } from "@/accounts/server";
import { statusTone, syncPageState, unsaveableText, type SyncPageInputs } from "@/sync/sync-settings-page";

const server = (hasUsers: boolean): ServerInfo => ({ name: "S", version: "1", hasUsers, signup: "open", email: false, hosted: false });
const base: SyncPageInputs = { info: server(true), serverChosen: true, platform: true, onServer: true, reason: null };

describe("the Sync page's form", () => {
  it.each<[string, Partial<SyncPageInputs>, ReturnType<typeof syncPageState>]>([
    ["no server chosen, local, desktop", { info: null, serverChosen: false, onServer: false }, "set-up"],
    ["no server chosen, no platform", { info: null, serverChosen: false, onServer: false, platform: false }, "nothing"],
    ["a server workspace while the server has no users", { info: server(false) }, "nothing"],
    ["a chosen server that does not answer", { info: null, onServer: false }, "unreachable"],
    ["a chosen server without accounts yet", { info: server(false), onServer: false }, "set-up"],
    ["a local workspace", { onServer: false }, "local"],
    ["access removed", { reason: "removed" }, "removed"],
    ["kept after signing out", { reason: "signed-out" }, "read-only"],
    ["another account signed in", { reason: "other-account" }, "read-only"],
    ["a viewer still syncs", { reason: "viewer" }, "rows"],
    ["a member", {}, "rows"],
  ])("%s", (_name, change, expected) => {
    expect(syncPageState({ ...base, ...change })).toBe(expected);
  });

  it("colours the status and counts unsaveable changes", () => {
    expect([statusTone("paused-suspended", false), statusTone("unauthorized", false), statusTone("tooOld", false), statusTone("synced", true), statusTone("synced", false)]).toEqual([
      "danger",
      "warning",
      "warning",
      "warning",
      null,
    ]);
    expect([unsaveableText(1), unsaveableText(3)]).toEqual([
      "1 change can't be saved because you're now a viewer",
      "3 changes can't be saved because you're now a viewer",
    ]);
  });
});
