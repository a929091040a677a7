import { afterEach, describe, expect, it, vi } from "vitest";
import type { Backlink } from "@/store/link-index";
import { createReloader } from "@/graph/links/reloader";
import { groupBacklinks } from "./sources";

const line = (sourceId: string, blockId: string): Backlink => ({ sourceId, blockId, kind: 1, context: `${sourceId}/${blockId}` });

describe("groupBacklinks", () => {
  it("groups by source in first-seen order and leaves out the page, trashed and missing sources", () => {
    const nodes: Record<string, { trashedAt?: number }> = { a: {}, b: {}, gone: { trashedAt: 5 }, self: {} };
    const groups = groupBacklinks(
      [line("b", "1"), line("a", "2"), line("self", "3"), line("b", "4"), line("gone", "5"), line("missing", "6")],
      "self",
      (id) => nodes[id],
    );
    expect(groups.map((g) => [g.sourceId, g.lines.map((l) => l.blockId)])).toEqual([
      ["b", ["1", "4"]],
      ["a", ["2"]],
    ]);
  });
});

describe("createReloader", () => {
  afterEach(() => vi.useRealTimers());

  const deferred = () => {
    let resolve!: (v: number) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<number>((res, rej) => ((resolve = res), (reject = rej)));
    return { promise, resolve, reject };
  };

  it("reloads once after the delay, runs one load at a time and one rerun for requests during it", async () => {
    vi.useFakeTimers();
    const loads: ReturnType<typeof deferred>[] = [];
    const r = createReloader({
      delayMs: 200,
      load: () => {
        const d = deferred();
        loads.push(d);
        return d.promise;
      },
      readSeq: async () => 0,
    });
    r.later();
    r.later();
    await vi.advanceTimersByTimeAsync(199);
    expect(loads).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(loads).toHaveLength(1);
    void r.request();
    void r.request();
    expect(loads).toHaveLength(1);
    loads[0].resolve(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(loads).toHaveLength(2);
    loads[1].reject(new Error("busy"));
    await vi.advanceTimersByTimeAsync(0);
    expect(loads).toHaveLength(2);
    r.dispose();
    r.later();
    await vi.advanceTimersByTimeAsync(500);
    expect(loads).toHaveLength(2);
  });

  it("reloads on focus only when the links sequence moved since the last load", async () => {
    let seq = 3;
    const load = vi.fn(async () => seq);
    const r = createReloader({ delayMs: 200, load, readSeq: async () => seq });
    await r.request();
    await r.checkSeq();
    expect(load).toHaveBeenCalledTimes(1);
    seq = 4;
    await r.checkSeq();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
