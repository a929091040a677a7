import { describe, expect, it } from "vitest";
import type { ActivityEntry } from "./api";
import { pageUndoable, runUndos, UNDO_FAILED } from "./undo-run";

const entry = (id: string, extra: Partial<ActivityEntry> = {}): ActivityEntry => ({
  id,
  summary: `Edited ${id}`,
  createdAt: "2026-01-01T00:00:00Z",
  source: "chat",
  targetId: "p1",
  undoable: true,
  ...extra,
});

describe("undoing agent changes together", () => {
  const three = [entry("a"), entry("b"), entry("c")];
  /** The server's rule: in order, stopping at the first failure (a conflict unless forced). */
  const script = (answers: Record<string, "conflict" | { code: string; message: string }>) => {
    const calls: string[] = [];
    const undo = async (ids: string[], force: boolean) => {
      calls.push(`${ids.join(",")}${force ? "!" : ""}`);
      for (let i = 0; i < ids.length; i++) {
        const a = answers[ids[i]!];
        if (a === "conflict" && !force) return { failed: { id: ids[i]!, code: "UNDO_CONFLICT", message: "changed" }, notRun: ids.slice(i + 1) };
        if (a && a !== "conflict") return { failed: { id: ids[i]!, ...a }, notRun: ids.slice(i + 1) };
      }
      return { notRun: [] };
    };
    return { calls, undo };
  };

  it("runs every entry in one call when none fails", async () => {
    const s = script({});
    expect(await runUndos(three, s.undo)).toEqual({ done: ["a", "b", "c"], conflict: [], error: null });
    expect(s.calls).toEqual(["a,b,c"]);
  });

  it("on a conflict offers the failed entry and those not run, and repeats them forced", async () => {
    const s = script({ b: "conflict" });
    const r = await runUndos(three, s.undo);
    expect(r.done).toEqual(["a"]);
    expect(r.conflict.map((e) => e.id)).toEqual(["b", "c"]);
    expect(await runUndos(r.conflict, s.undo, true)).toEqual({ done: ["b", "c"], conflict: [], error: null });
    expect(s.calls).toEqual(["a,b,c", "b,c!"]);
  });

  it("shows another failure's message, or the fallback text when the call itself fails", async () => {
    const s = script({ b: { code: "NOT_FOUND", message: "Workspace not found" } });
    expect(await runUndos(three, s.undo)).toEqual({ done: ["a"], conflict: [], error: { id: "b", message: "Workspace not found" } });
    expect((await runUndos(three, async () => Promise.reject(new Error("")))).error).toEqual({ id: "a", message: UNDO_FAILED });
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
