import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createContentSearch, type ContentSearchState } from "@/app/palette/content-search";
import type { ContentHit } from "@/app/palette/sections";

const hit = (pageId: string): ContentHit => ({ pageId, blockId: "b", title: "", snippet: "", ranges: [] });

describe("content search", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once after typing stops, drops an overtaken answer and turns a failure into no hits", async () => {
    const answers = new Map<string, { resolve(h: ContentHit[]): void; reject(e: Error): void }>();
    const asked: string[] = [];
    const search = (q: string) =>
      new Promise<ContentHit[]>((resolve, reject) => {
        asked.push(q);
        answers.set(q, { resolve, reject });
      });
    const states: ContentSearchState[] = [];
    const s = createContentSearch(search, (st) => states.push(st));

    s.set("a");
    s.set("al");
    await vi.advanceTimersByTimeAsync(80);
    expect(asked).toEqual(["al"]);
    s.set("alp");
    await vi.advanceTimersByTimeAsync(80);
    answers.get("al")!.resolve([hit("old")]);
    answers.get("alp")!.resolve([hit("new")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(states.at(-1)).toEqual({ hits: [hit("new")], pending: false });
    expect(states.some((st) => st.hits?.[0]?.pageId === "old")).toBe(false);

    s.set("boom");
    await vi.advanceTimersByTimeAsync(80);
    answers.get("boom")!.reject(new Error("closed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(states.at(-1)).toEqual({ hits: [], pending: false });

    s.set("  ");
    expect(states.at(-1)).toEqual({ hits: null, pending: false });
  });
});
