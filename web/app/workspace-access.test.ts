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

  // The guard reaches into Yjs: a transaction is current and queued for
  // clean-up when "beforeTransaction" fires, and taking it back out leaves
  // the document as if it never began. An upgrade that changes this fails here.
  it("pins the Yjs transaction fields the guard relies on", () => {
    const doc = new Y.Doc();
    const internals = doc as unknown as { _transaction: unknown; _transactionCleanups: unknown[] };
    const pinned = "Yjs changed the private transaction fields the read-only guard uses";
    expect(internals._transaction, pinned).toBeNull();
    expect(internals._transactionCleanups, pinned).toEqual([]);
    let seen: { current: boolean; queued: boolean } | null = null;
    const look = (tr: Y.Transaction) => {
      seen = { current: internals._transaction === tr, queued: internals._transactionCleanups.includes(tr) };
    };
    doc.on("beforeTransaction", look);
    doc.getMap("m").set("a", 1);
    doc.off("beforeTransaction", look);
    expect(seen, pinned).toEqual({ current: true, queued: true });

    const remove = guardReadOnly(doc);
    expect(() => doc.getMap("m").set("b", 2)).toThrow(ReadOnlyWorkspaceError);
    expect(internals._transaction, pinned).toBeNull();
    expect(internals._transactionCleanups, pinned).toEqual([]);
    remove();
    // Later writes commit and reach observers and update listeners.
    const keys: string[] = [];
    let updates = 0;
    doc.getMap("m").observe((e) => keys.push(...e.keysChanged));
    doc.on("update", () => updates++);
    doc.getMap("m").set("c", 3);
    expect(keys).toEqual(["c"]);
    expect(updates).toBe(1);
    expect(doc.getMap("m").toJSON()).toEqual({ a: 1, c: 3 });
  });

  it("refuses to guard a document without those fields", () => {
    const doc = new Y.Doc();
    delete (doc as unknown as Record<string, unknown>)._transactionCleanups;
    expect(() => guardReadOnly(doc)).toThrow("The read-only guard does not support this version of Yjs");
  });
});
