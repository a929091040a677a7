import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { guardReadOnly, ReadOnlyWorkspaceError, workspaceAccess } from "@/app/workspace-access";

const base = { id: "w", name: "W", createdAt: 1 };

describe("workspace access", () => {
  it.each([
    [base, false, null, { readOnly: false, reason: null, syncEnabled: false, canManage: false }],
    [{ ...base, server: true as const, accountId: "a", role: "owner" as const }, true, "a", { readOnly: true, reason: "signed-out", syncEnabled: false, canManage: false }],
    [{ ...base, server: true as const, accountId: "a", role: "owner" as const }, false, "b", { readOnly: true, reason: "other-account", syncEnabled: false, canManage: false }],
    [{ ...base, server: true as const, accountId: "a", role: "owner" as const, removed: true as const }, false, "a", { readOnly: true, reason: "removed", syncEnabled: false, canManage: false }],
    [{ ...base, server: true as const, accountId: "a", role: "viewer" as const }, false, "a", { readOnly: true, reason: "viewer", syncEnabled: true, canManage: false }],
    [{ ...base, server: true as const, accountId: "a", role: "admin" as const }, false, "a", { readOnly: false, reason: null, syncEnabled: true, canManage: true }],
    [{ ...base, server: true as const, accountId: "a", role: "member" as const }, false, "a", { readOnly: false, reason: null, syncEnabled: true, canManage: false }],
  ])("%j signedOut=%s user=%s", (info, signedOut, user, expected) => {
    expect(workspaceAccess(info, signedOut, user)).toEqual(expected);
  });

  it("the guard refuses local writes and lets remote and repair through until removed", () => {
    const doc = new Y.Doc();
    const provider = {};
    const remove = guardReadOnly(doc, (o) => o === provider);
    expect(() => doc.transact(() => doc.getMap("nodes").set("a", 1), "local")).toThrow(ReadOnlyWorkspaceError);
    expect(() => doc.getMap("nodes").set("b", 1)).toThrow("This workspace is read-only until you sign in again");
    doc.transact(() => doc.getMap("nodes").set("c", 1), "repair");
    doc.transact(() => doc.getMap("nodes").set("d", 1), provider);
    const other = new Y.Doc();
    other.getMap("nodes").set("e", 1);
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(other), "remote-sync");
    expect([...doc.getMap("nodes").keys()].sort()).toEqual(["c", "d", "e"]);
    // The document keeps working after refusals.
    expect(() => doc.getMap("nodes").set("g", 1)).toThrow(ReadOnlyWorkspaceError);
    remove();
    doc.getMap("nodes").set("f", 1);
    expect(doc.getMap("nodes").has("f")).toBe(true);
  });
});
