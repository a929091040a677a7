// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { guardHistoryWhileLeaving } from "@/app/history-guard";

const HOLD = 1000;
let remove: (() => void) | null = null;

function guard() {
  history.replaceState(null, "", "/w/a/p/start");
  remove = guardHistoryWhileLeaving(window, HOLD);
}

afterEach(() => {
  remove?.();
  remove = null;
  vi.useRealTimers();
});

describe("history writes while the page is being left", () => {
  it("writes at once while nobody leaves the page", () => {
    guard();
    history.pushState({ n: 1 }, "", "/w/a/p/one");
    history.replaceState({ n: 2 }, "", "/w/a/p/two");
    expect(location.pathname).toBe("/w/a/p/two");
    expect(history.state).toEqual({ n: 2 });
  });

  it("holds writes after beforeunload and drops them when the page goes", () => {
    guard();
    window.dispatchEvent(new Event("beforeunload"));
    history.pushState(null, "", "/w/a/p/late");
    expect(location.pathname).toBe("/w/a/p/start");
    window.dispatchEvent(new Event("pagehide"));
    history.replaceState(null, "", "/w/a/p/later");
    remove?.();
    remove = null;
    expect(location.pathname).toBe("/w/a/p/start");
  });

  it("makes the held writes in order when the page stays", () => {
    vi.useFakeTimers();
    guard();
    const lengthBefore = history.length;
    window.dispatchEvent(new Event("beforeunload"));
    history.pushState({ n: 1 }, "", "/w/a/p/one");
    history.replaceState({ n: 2 }, "", "/w/a/p/two");
    vi.advanceTimersByTime(HOLD - 1);
    expect(location.pathname).toBe("/w/a/p/start");
    vi.advanceTimersByTime(1);
    expect(location.pathname).toBe("/w/a/p/two");
    expect(history.state).toEqual({ n: 2 });
    expect(history.length).toBe(lengthBefore + 1);
    // Writes are direct again afterwards.
    history.pushState(null, "", "/w/a/p/three");
    expect(location.pathname).toBe("/w/a/p/three");
  });
});
