// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { flashCanvasElement } from "./focus-flash";

const tick = () => new Promise((r) => setTimeout(r, 0));
function node(attrs: Record<string, string>) {
  const el = document.createElement("div");
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  el.animate = vi.fn() as never;
  return el;
}

afterEach(() => vi.useRealTimers());

describe("flashing a focused element", () => {
  it("waits for the element, then for the note's block, and flashes the block", async () => {
    const root = document.createElement("div");
    flashCanvasElement(root, "n1", "b1");
    const el = node({ "data-element-id": "n1" });
    root.append(el);
    await tick();
    expect(el.animate).not.toHaveBeenCalled();
    const block = node({ "data-id": "b1" });
    el.append(block);
    await tick();
    expect(block.animate).toHaveBeenCalledTimes(1);
    expect(el.animate).not.toHaveBeenCalled();
  });

  it("flashes the note itself when its block does not show within 2 s, and gives up on a missing element", () => {
    vi.useFakeTimers();
    const root = document.createElement("div");
    const el = node({ "data-element-id": "n1" });
    root.append(el);
    flashCanvasElement(root, "n1", "gone");
    vi.advanceTimersByTime(2001);
    expect(el.animate).toHaveBeenCalledTimes(1);

    const stop = flashCanvasElement(root, "missing");
    vi.advanceTimersByTime(6001);
    const late = node({ "data-element-id": "missing" });
    root.append(late);
    expect(late.animate).not.toHaveBeenCalled();
    stop();
  });
});
