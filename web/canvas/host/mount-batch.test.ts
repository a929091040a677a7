import { describe, expect, it } from "vitest";
import { heldMountStep, MOUNT_MIN_PER_FRAME, MOUNT_PER_FRAME, mountStep, nextMountLimit } from "./mount-batch";
import type { Rect } from "../types";

// A row of 100 boxes, 10 apart; box i is centred at x = 10 i + 5.
const ids = Array.from({ length: 100 }, (_, i) => `e${String(i).padStart(3, "0")}`);
const rects = new Map<string, Rect>(ids.map((id, i) => [id, { x: i * 10, y: 0, w: 10, h: 10 }]));
const rectOf = (id: string) => rects.get(id);
const none = new Set<string>();

describe("mountStep", () => {
  it("mounts a big set in batches, nearest the centre first, until all are in", () => {
    const center = { x: 505, y: 5 }; // box 50
    let mounted = new Set<string>();
    const order: string[][] = [];
    for (let frame = 0; frame < 10; frame++) {
      const step = mountStep(mounted, ids, none, rectOf, center);
      const added = step.mounted.filter((id) => !mounted.has(id));
      expect(added.length).toBeLessThanOrEqual(MOUNT_PER_FRAME);
      expect(step.mounted).toEqual([...step.mounted].sort());
      order.push(added);
      mounted = new Set(step.mounted);
      if (!step.more) break;
    }
    expect(order.map((a) => a.length)).toEqual([30, 30, 30, 10]);
    expect(mounted.size).toBe(100);
    // The first batch is the 30 boxes around box 50; the last holds the far ends.
    const dist = (id: string) => Math.abs(ids.indexOf(id) - 50);
    expect(Math.max(...order[0].map(dist))).toBeLessThanOrEqual(15);
    expect(order[3]).toContain(ids[0]);
    expect(order[3]).not.toContain(ids[50]);
  });

  it("keeps what is mounted, drops what is no longer wanted, and mounts the selection at once", () => {
    const mounted = new Set(ids.slice(0, 40));
    const wanted = ids.slice(20, 100);
    const always = new Set([ids[99], ids[98]]);
    const step = mountStep(mounted, wanted, always, rectOf, { x: 0, y: 0 }, 5);
    // 20..39 stay, 0..19 go, the two always ids come in beyond the limit, plus five new nearest (40..44).
    expect(step.mounted).toEqual([...ids.slice(20, 45), ids[98], ids[99]]);
    expect(step.more).toBe(true);
  });

  it("answers no more work when everything wanted is mounted, and puts boxes it cannot place last", () => {
    const done = mountStep(new Set(ids.slice(0, 3)), ids.slice(0, 3), none, rectOf, { x: 0, y: 0 });
    expect(done).toEqual({ mounted: ids.slice(0, 3), more: false });
    const step = mountStep(none, ["ghost", ids[5], ids[6]], none, rectOf, { x: 1000, y: 0 }, 2);
    expect(step.mounted).toEqual([ids[5], ids[6]]);
    expect(step.more).toBe(true);
  });

  it("mounts connectors in batches of their own once every wanted box is in", () => {
    // Every fourth id is a connector; the nearest ids to the centre are connectors too.
    const isLine = (id: string) => ids.indexOf(id) % 4 === 0;
    const center = { x: 5, y: 5 };
    let mounted = new Set<string>();
    const batches: string[][] = [];
    for (let frame = 0; frame < 20; frame++) {
      const step = mountStep(mounted, ids, none, rectOf, center, 30, isLine);
      batches.push(step.mounted.filter((id) => !mounted.has(id)));
      mounted = new Set(step.mounted);
      if (!step.more) break;
    }
    expect(mounted.size).toBe(100);
    const kinds = batches.map((b) => [...new Set(b.map(isLine))]);
    expect(kinds).toEqual([[false], [false], [false], [true]]);
    expect(batches.map((b) => b.length)).toEqual([30, 30, 15, 25]);
    // A set that fits in one batch comes at once, connectors with their boxes.
    expect(mountStep(none, ids.slice(0, 30), none, rectOf, center, 30, isLine)).toEqual({ mounted: ids.slice(0, 30), more: false });
  });

  it.each([
    [30, 25, 15],
    [15, 21, 7],
    [5, 200, MOUNT_MIN_PER_FRAME],
    [15, 16, 15],
    [7, 8, 15],
    [28, 5, MOUNT_PER_FRAME],
  ])("after a batch of %i drawn in %i ms the next holds %i", (limit, batchMs, next) => {
    expect(nextMountLimit(limit, batchMs)).toBe(next);
  });
});

describe("heldMountStep", () => {
  it("while the camera moves keeps what is mounted, drops only what is gone, and brings in just the selection", () => {
    const mounted = new Set([ids[0], ids[1], "gone"]);
    const exists = (id: string) => id !== "gone";
    const step = heldMountStep(mounted, ids.slice(1, 5), new Set([ids[9]]), exists);
    // ids[0] is no longer wanted but stays; ids[2..4] wait for the camera to rest.
    expect(step).toEqual({ mounted: [ids[0], ids[1], ids[9]], more: true });
    expect(heldMountStep(new Set([ids[1]]), [ids[1]], none, exists)).toEqual({ mounted: [ids[1]], more: false });
  });
});
