import { afterEach, describe, expect, it, vi } from "vitest";
import { ActivityPlayer, KEEP_MS, pushActivity } from "./player";
import { buildActivityRecord, cleanActivityLabel, compactSteps, readActivityRecord, type ActivityStep } from "./record";

const record = (steps: unknown[]) => ({ v: 1, t: "agent-activity", key: "chat:u", label: "Norvane AI", steps });
const ids = (n: number, len = 8) => Array.from({ length: n }, (_, i) => String(i).padStart(len, "b"));

describe("records", () => {
  it("discards 65 steps or a weight of 201; keeps the valid ids of a step", () => {
    expect(readActivityRecord(record(Array.from({ length: 65 }, () => ({ k: "add", ids: ["a"] }))))).toBeNull();
    expect(readActivityRecord(record([{ k: "change", blocks: ids(201) }]))).toBeNull();
    expect(readActivityRecord(record([{ k: "change", blocks: ids(200) }]))).not.toBeNull();
    const r = readActivityRecord(record([{ k: "add", ids: ["ok", "", "x".repeat(65), 3] }, { k: "fly", ids: ["a"] }, { k: "delete", ids: ["d", "e"], rects: [[0, 0, 1, 1], [0, 0, -1, 1]] }]));
    expect(r!.steps).toEqual([{ k: "add", ids: ["ok"] }, { k: "delete", ids: ["d"], rects: [[0, 0, 1, 1]] }]);
    expect(readActivityRecord("{not json")).toBeNull();
  });

  it("cleans labels", () => {
    expect(cleanActivityLabel("  Norvane\u0007  AI  ")).toBe("Norvane AI");
    expect(cleanActivityLabel("x".repeat(40))).toBe("x".repeat(29) + "…");
  });

  it("compacts to the weight, then to the bytes", () => {
    const short = compactSteps([{ k: "change", blocks: ids(300) }]);
    expect(short[0]).toMatchObject({ k: "change" });
    expect((short[0] as { blocks: string[] }).blocks).toHaveLength(200);
    const long = compactSteps([{ k: "change", blocks: ids(300, 64) }]);
    expect((long[0] as { blocks: string[] }).blocks.length).toBeLessThan(200);
    const built = buildActivityRecord("chat:" + "u".repeat(70), "Norvane AI", long)!;
    expect(new TextEncoder().encode(JSON.stringify(built)).length).toBeLessThanOrEqual(8192);
    expect(readActivityRecord(JSON.stringify(built))).not.toBeNull();
  });

  it("merges neighbouring steps of a kind", () => {
    const steps: ActivityStep[] = [
      { k: "insert", blocks: ["a"] },
      { k: "insert", blocks: ["b"] },
      { k: "remove", blocks: ["c"], after: "a" },
      { k: "remove", blocks: ["d"], after: "b" },
    ];
    expect(compactSteps(steps)).toEqual([{ k: "insert", blocks: ["a", "b"] }, { k: "remove", blocks: ["c"], after: "a" }, { k: "remove", blocks: ["d"], after: "b" }]);
  });
});

describe("the player", () => {
  afterEach(() => vi.useRealTimers());

  it("keeps a record for a view attaching within 1.5 s and drops it after", () => {
    vi.useFakeTimers();
    const played: unknown[] = [];
    const r = readActivityRecord(record([{ k: "add", ids: ["a"] }]))!;
    const p = new ActivityPlayer("doc-a", () => false);
    p.push(r);
    vi.advanceTimersByTime(KEEP_MS - 100);
    const detach = p.attach({ play: (x) => played.push(x) });
    expect(played).toEqual([r]);
    detach();
    p.push(r);
    vi.advanceTimersByTime(KEEP_MS + 1);
    p.attach({ play: (x) => played.push(x) });
    expect(played).toHaveLength(1);
    p.destroy();
  });

  it("drops records while the page is hidden and reaches every player of the document", () => {
    const seen: string[] = [];
    const hidden = new ActivityPlayer("doc-b", () => true);
    hidden.attach({ play: () => seen.push("hidden") });
    const shown = new ActivityPlayer("doc-b", () => false);
    shown.attach({ play: () => seen.push("shown") });
    pushActivity("doc-b", readActivityRecord(record([{ k: "add", ids: ["a"] }]))!);
    expect(seen).toEqual(["shown"]);
    hidden.destroy();
    shown.destroy();
  });

  it("leaves a record no attached view can show for one that can: a canvas change while the page shows as a page, then as a canvas", () => {
    vi.useFakeTimers();
    const played: string[] = [];
    const canvasStep = readActivityRecord(record([{ k: "add", ids: ["n1"] }]))!;
    const blockStep = readActivityRecord(record([{ k: "insert", blocks: ["b1"] }]))!;
    const p = new ActivityPlayer("doc-c", () => false);
    const page = { play: () => played.push("page"), shows: (r: typeof canvasStep) => r.steps.some((s) => "blocks" in s) };
    const detachPage = p.attach(page);
    p.push(canvasStep);
    p.push(blockStep);
    expect(played).toEqual(["page"]);
    // The page switches to canvas: the canvas view gets the waiting change, not the block one.
    detachPage();
    vi.advanceTimersByTime(KEEP_MS - 100);
    p.attach({ play: (r) => played.push(r === canvasStep ? "canvas" : "canvas?"), shows: (r) => r.steps.some((s) => "ids" in s) });
    expect(played).toEqual(["page", "canvas"]);
    p.destroy();
  });
});
