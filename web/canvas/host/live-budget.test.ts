import { describe, expect, it } from "vitest";
import { LiveEditorBudget, type BudgetClock, type EditorRequest } from "./live-budget";

/** A clock whose frames, idle turns and timers run only when the test says. */
function fakeClock() {
  let now = 0;
  let seq = 0;
  const tasks = new Map<number, { at: number; kind: "frame" | "idle" | "after"; run: () => void }>();
  const add = (kind: "frame" | "idle" | "after", run: () => void, delay: number) => {
    const id = ++seq;
    tasks.set(id, { at: now + delay, kind, run });
    return () => void tasks.delete(id);
  };
  const clock: BudgetClock = {
    now: () => now,
    frame: (run) => add("frame", run, 16),
    idle: (run) => add("idle", run, 16),
    after: (run, ms) => add("after", run, ms),
  };
  /** Runs everything due within `ms`, in time order. */
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = [...tasks.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at || a[0] - b[0])[0];
      if (!due) break;
      tasks.delete(due[0]);
      now = Math.max(now, due[1].at);
      due[1].run();
    }
    now = end;
  };
  return { clock, advance };
}

const notes = (n: number, onScreen = true): EditorRequest[] => Array.from({ length: n }, (_, i) => ({ id: `n${String(i).padStart(3, "0")}`, distance: 1000 - i * 7, onScreen }));

describe("the live editor budget", () => {
  it("grants 40 of 100 notes one per idle turn, nearest first, and never more", () => {
    const { clock, advance } = fakeClock();
    const budget = new LiveEditorBudget(clock);
    const seen: number[] = [];
    budget.onChange((live) => seen.push(live.size));
    const requests = notes(100);
    budget.update(requests);
    advance(16);
    expect([...budget.live]).toEqual(["n099"]);
    advance(10_000);
    expect(seen).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    const nearest = [...requests].sort((a, b) => a.distance - b.distance).slice(0, 40).map((r) => r.id);
    expect([...budget.live].sort()).toEqual(nearest.sort());
  });

  it("waits for the camera to rest 120 ms, and grants the edited note on the next frame even when full", () => {
    const { clock, advance } = fakeClock();
    const budget = new LiveEditorBudget(clock, 2);
    budget.cameraMoved();
    budget.update(notes(3));
    advance(100);
    expect(budget.live.size).toBe(0);
    advance(40);
    expect(budget.live.size).toBe(1);
    advance(1000);
    expect(budget.live.size).toBe(2);
    budget.update(notes(3).map((r) => (r.id === "n000" ? { ...r, force: true } : r)));
    advance(16);
    expect(budget.live.has("n000")).toBe(true);
    expect(budget.live.size).toBe(3);
  });

  it("grants nothing while the view is mounting, except the edited note, and goes on once it is done", () => {
    const { clock, advance } = fakeClock();
    const budget = new LiveEditorBudget(clock);
    budget.update(notes(3));
    advance(16);
    expect(budget.live.size).toBe(1);
    budget.mounting(true);
    advance(1000);
    expect(budget.live.size).toBe(1);
    budget.update(notes(3).map((r) => (r.id === "n000" ? { ...r, force: true } : r)));
    advance(1000);
    expect([...budget.live].sort()).toEqual(["n000", "n002"]);
    budget.mounting(false);
    advance(16);
    expect(budget.live.size).toBe(3);
  });

  it("releases notes that stop asking at once and lets the next one in; a nearer note in view takes an editor from one out of view", () => {
    const { clock, advance } = fakeClock();
    const budget = new LiveEditorBudget(clock, 2);
    const [a, b, c] = [
      { id: "a", distance: 10, onScreen: true },
      { id: "b", distance: 20, onScreen: true },
      { id: "c", distance: 30, onScreen: true },
    ];
    budget.update([a, b, c]);
    advance(1000);
    expect([...budget.live].sort()).toEqual(["a", "b"]);
    // Zoomed out: nobody asks, every editor goes in the same change.
    budget.update([]);
    expect(budget.live.size).toBe(0);
    budget.update([a, b, c]);
    advance(1000);
    budget.update([b, c]);
    expect([...budget.live]).toEqual(["b"]);
    advance(16);
    expect([...budget.live].sort()).toEqual(["b", "c"]);
    // Panned: b is out of view and far; a new note in view near the centre takes its editor.
    budget.update([{ ...b, distance: 900, onScreen: false }, { ...c, distance: 300 }, { id: "d", distance: 5, onScreen: true }]);
    advance(16);
    expect([...budget.live].sort()).toEqual(["c", "d"]);
    budget.destroy();
  });
});
