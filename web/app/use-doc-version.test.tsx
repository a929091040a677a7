// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { isPinned, pushRecentIcon, recentIcons, setExpanded, togglePin } from "@/content/user-doc";
import { sameItems, useDocValue } from "./use-doc-version";

describe("useDocValue", () => {
  it("draws again only when what it reads changed", () => {
    const doc = new Y.Doc();
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return { pinned: useDocValue(doc, () => isPinned(doc, "p1")), icons: useDocValue(doc, () => recentIcons(doc), sameItems) };
    });
    const cases: [string, () => void, boolean][] = [
      ["a folder expanded", () => setExpanded(doc, "f1", true), false],
      ["another page pinned", () => togglePin(doc, "p2"), false],
      ["this page pinned", () => togglePin(doc, "p1"), true],
      ["an icon used", () => pushRecentIcon(doc, "lucide:star"), true],
      ["the same icon again (same list)", () => pushRecentIcon(doc, "lucide:star"), false],
    ];
    for (const [what, change, redraws] of cases) {
      const before = renders;
      act(change);
      expect(renders > before, what).toBe(redraws);
    }
    expect(result.current).toEqual({ pinned: true, icons: ["lucide:star"] });
  });
});
