import { afterEach, describe, expect, it, vi } from "vitest";
import { handOff, take } from "@/sync/doc-manager-handoff";

const manager = () => ({ destroyed: 0, destroy() { this.destroyed++; } });

afterEach(() => vi.useRealTimers());

describe("document manager hand-off", () => {
  it("gives the waiting manager to the taker once, and destroys one left too long", () => {
    vi.useFakeTimers();
    const kept = manager();
    handOff("w1", kept);
    vi.advanceTimersByTime(9999);
    expect(take("w1")).toBe(kept);
    expect(take("w1")).toBeUndefined();
    vi.advanceTimersByTime(10000);
    expect(kept.destroyed).toBe(0);

    const left = manager();
    handOff("w2", left, 500);
    vi.advanceTimersByTime(500);
    expect([left.destroyed, take("w2")]).toEqual([1, undefined]);
  });

  it("destroys a replaced manager, but not when the same one is handed again", () => {
    vi.useFakeTimers();
    const first = manager();
    const second = manager();
    handOff("w3", first);
    handOff("w3", first);
    expect(first.destroyed).toBe(0);
    handOff("w3", second);
    expect(first.destroyed).toBe(1);
    vi.advanceTimersByTime(10000);
    expect([first.destroyed, second.destroyed]).toEqual([1, 1]);
  });
});
