import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { compositedLayers } from "./compositing";

describe("composited layers", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once for the first holder and lets go only after the last one, with a grace period", async () => {
    const calls: unknown[] = [];
    const layers = compositedLayers(async (_c, args) => void calls.push(args.layers), 1000);
    const a = layers.hold();
    const b = layers.hold();
    a();
    a(); // a second release of the same hold counts nothing
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toEqual(["on"]);
    b();
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toEqual(["on"]);
    await vi.advanceTimersByTimeAsync(1);
    await layers.settled();
    expect(calls).toEqual(["on", "off"]);
  });

  it("a new holder within the grace period keeps the layers without asking again", async () => {
    const calls: unknown[] = [];
    const layers = compositedLayers(async (_c, args) => void calls.push(args.layers), 1000);
    layers.hold()();
    await vi.advanceTimersByTimeAsync(500);
    const again = layers.hold();
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toEqual(["on"]);
    again();
    await vi.advanceTimersByTimeAsync(1000);
    await layers.settled();
    expect(calls).toEqual(["on", "off"]);
  });

  it("sends its requests one after the other, and a failed one does not stop the next", async () => {
    const log: string[] = [];
    let open = 0;
    const layers = compositedLayers(async (_c, args) => {
      open++;
      log.push(`${args.layers} with ${open} open`);
      await new Promise((r) => setTimeout(r, 50));
      open--;
      if (args.layers === "on") throw "the shell went away";
    }, 0);
    layers.hold()();
    await vi.advanceTimersByTimeAsync(0);
    layers.hold();
    await vi.advanceTimersByTimeAsync(500);
    await layers.settled();
    expect(log).toEqual(["on with 1 open", "off with 1 open", "on with 1 open"]);
  });
});
