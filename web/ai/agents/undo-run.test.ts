import { describe, expect, it } from "vitest";
import type { ActivityEntry } from "./api";
import { pageUndoable, runUndos, UNDO_FAILED, type UndoOutcome } from "./undo-run";

const entry = (id: string, extra: Partial<ActivityEntry> = {}): ActivityEntry => ({
  id,
  summary: `Edited ${id}`,
  createdAt: "2026-01-01T00:00:00Z",
  source: "chat",
  targetId: "p1",
  undoable: true,
  ...extra,
});

describe("undoing agent changes in order", () => {
  const three = [entry("a"), entry("b"), entry("c")];
  const script = (answers: Record<string, UndoOutcome | Error>) => {
    const calls: string[] = [];
    const undo = async (e: ActivityEntry, force: boolean) => {
      calls.push(`${e.id}${force ? "!" : ""}`);
      const a = answers[e.id] ?? "done";
      if (a instanceof Error) throw a;
      return force ? "done" : a;
    };
    return { calls, undo };
  };

  it("runs every entry when none fails", async () => {
    const s = script({});
    expect(await runUndos(three, s.undo)).toEqual({ done: ["a", "b", "c"], conflict: [], error: null });
    expect(s.calls).toEqual(["a", "b", "c"]);
  });

  it("stops at a conflict with the failed entry and those not yet run, and repeats them forced", async () => {
    const s = script({ b: "conflict" });
    const r = await runUndos(three, s.undo);
    expect(r.done).toEqual(["a"]);
    expect(r.conflict.map((e) => e.id)).toEqual(["b", "c"]);
    expect(await runUndos(r.conflict, s.undo, true)).toEqual({ done: ["b", "c"], conflict: [], error: null });
    expect(s.calls).toEqual(["a", "b", "b!", "c!"]);
  });

  it("stops at another failure with its message, or the fallback text", async () => {
    const s = script({ b: new Error("Workspace not found") });
    expect(await runUndos(three, s.undo)).toEqual({ done: ["a"], conflict: [], error: { id: "b", message: "Workspace not found" } });
    expect(s.calls).toEqual(["a", "b"]);
    const bare = script({ a: new Error("") });
    expect((await runUndos(three, bare.undo)).error).toEqual({ id: "a", message: UNDO_FAILED });
  });

  it("lists only this page's undoable entries not yet undone, newest first", () => {
    const list = [
      entry("old", { createdAt: "2026-01-01T00:00:00Z" }),
      entry("new", { createdAt: "2026-01-02T00:00:00Z" }),
      entry("other", { targetId: "p2" }),
      entry("undone", { undoneAt: "2026-01-03T00:00:00Z" }),
      entry("fixed", { undoable: false }),
    ];
    expect(pageUndoable(list, "p1").map((e) => e.id)).toEqual(["new", "old"]);
  });
});
