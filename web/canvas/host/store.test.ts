import { describe, expect, it } from "vitest";
import { CanvasStore, type CanvasState } from "./store";

describe("canvas store", () => {
  const guide = (pos: number) => ({ axis: "x" as const, pos, from: 0, to: 10 });

  // A drag sets the guides on every pointer move, mostly to what they already are.
  it.each<[string, Partial<CanvasState>, Partial<CanvasState>, boolean]>([
    ["the same guides again", { guides: [guide(5)] }, { guides: [guide(5)] }, false],
    ["no guides again", { guides: [] }, { guides: [] }, false],
    ["the same selection again", { selection: ["a", "b"] }, { selection: ["a", "b"] }, false],
    ["a moved guide", { guides: [guide(5)] }, { guides: [guide(6)] }, true],
    ["a new selection", { selection: ["a"] }, { selection: ["b"] }, true],
    ["equal guides beside a changed field", { guides: [guide(5)] }, { guides: [guide(5)], panning: true }, true],
  ])("%s: notifies %s", (_, first, second, notifies) => {
    const store = new CanvasStore();
    store.set(first);
    const before = store.state;
    let calls = 0;
    store.subscribe(() => calls++);
    store.set(second);
    expect(calls > 0).toBe(notifies);
    // A field equal by value keeps its old value, so views comparing it by identity stay put.
    for (const key of ["guides", "selection"] as const) {
      const equal = JSON.stringify(before[key]) === JSON.stringify(store.state[key]);
      expect(store.state[key] === before[key]).toBe(equal);
    }
  });
});
