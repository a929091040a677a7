// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { revealBlock } from "@/app/page/block-link";

afterEach(() => vi.useRealTimers());

function block(id: string) {
  const el = document.createElement("div");
  el.dataset.id = id;
  el.scrollIntoView = vi.fn();
  el.animate = vi.fn() as unknown as HTMLElement["animate"];
  return el;
}

describe("block links", () => {
  it("scrolls to a block that appears later and flashes it", async () => {
    const root = document.createElement("div");
    document.body.append(root);
    revealBlock(root, "b1");
    const el = block("b1");
    root.append(el);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(el.scrollIntoView).toHaveBeenCalledWith({ block: "center" });
    expect(el.animate).toHaveBeenCalledTimes(1);
  });

  it("gives up after the wait", async () => {
    vi.useFakeTimers();
    const root = document.createElement("div");
    document.body.append(root);
    revealBlock(root, "late", 6000);
    vi.advanceTimersByTime(6001);
    const el = block("late");
    root.append(el);
    await vi.runAllTimersAsync();
    expect(el.scrollIntoView).not.toHaveBeenCalled();
  });
});
