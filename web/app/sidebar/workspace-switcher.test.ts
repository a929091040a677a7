import { describe, expect, it } from "vitest";
import type { WorkspaceRecord } from "@/app/workspace-registry";
import { roleText, switcherGroups } from "./workspace-switcher";

const w = (id: string, extra: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({ id, name: id, createdAt: 0, ...extra });

describe("workspace switcher", () => {
  it("lists server workspaces first under the server's name, then this device's", () => {
    const list = [w("a"), w("b", { server: true, role: "owner" }), w("c", { server: true, role: "viewer" })];
    expect(switcherGroups(list, "Team").map((g) => [g.label, g.items.map((i) => i.id)])).toEqual([
      ["Team", ["b", "c"]],
      ["This device only", ["a"]],
    ]);
    expect(switcherGroups([w("a"), w("z")], "Team").map((g) => g.label)).toEqual(["This device only"]);
  });

  it.each<[Partial<WorkspaceRecord>, string | null]>([
    [{}, null],
    [{ server: true, role: "owner" }, null],
    [{ server: true, role: "viewer" }, "Viewer"],
    [{ server: true, role: "member", removed: true }, "No access"],
  ])("shows the role of %o", (extra, text) => expect(roleText(w("x", extra))).toBe(text));
});
