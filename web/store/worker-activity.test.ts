import { afterEach, describe, expect, it, vi } from "vitest";
import { createWorkerActivity, MAX_DEFER_MS, QUIET_MS } from "@/store/worker-activity";

afterEach(() => {
  vi.useRealTimers();
});

describe("background work and the page's requests", () => {
  it("waits for a quiet moment, but under steady requests no longer than the cap", async () => {
    vi.useFakeTimers();
    const activity = createWorkerActivity(() => Date.now());
    let resolved = false;
    void activity.whenQuiet().then(() => (resolved = true));
    await vi.advanceTimersByTimeAsync(1);
    expect(resolved).toBe(true);

    activity.touch();
    let quietAt = -1;
    const began = Date.now();
    void activity.whenQuiet().then(() => (quietAt = Date.now() - began));
    await vi.advanceTimersByTimeAsync(QUIET_MS - 5);
    expect(quietAt).toBe(-1);
    await vi.advanceTimersByTimeAsync(10);
    expect(quietAt).toBeGreaterThanOrEqual(QUIET_MS);

    let cappedAt = -1;
    const start = Date.now();
    void activity.whenQuiet().then(() => (cappedAt = Date.now() - start));
    for (let t = 0; t < MAX_DEFER_MS * 2 && cappedAt < 0; t += 10) {
      activity.touch();
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(cappedAt).toBeGreaterThanOrEqual(MAX_DEFER_MS);
    expect(cappedAt).toBeLessThanOrEqual(MAX_DEFER_MS + 10);
  });
});
