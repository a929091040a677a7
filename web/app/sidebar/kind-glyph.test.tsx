// @vitest-environment happy-dom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { glyphSvg, KindGlyph } from "./kind-glyph";
import { fallbackIconOf, type FallbackIcon, type IconNode } from "./node-icon";

const cases: [IconNode, FallbackIcon][] = [
  [{ kind: "folder" }, "folder"],
  [{ kind: "database" }, "database"],
  [{ kind: "page", mode: "canvas" }, "canvas"],
  [{ kind: "page", journalDate: "2026-12-27" }, "journal"],
  [{ kind: "page" }, "page"],
] as [IconNode, FallbackIcon][];

describe("KindGlyph", () => {
  it("masks each kind with the icon set's own shapes", () => {
    for (const [node, icon] of cases) {
      expect(fallbackIconOf(node), icon).toBe(icon);
      // An icon-set upgrade that no longer carries the shapes would draw empty squares.
      expect(glyphSvg(icon, 1.75), icon).toMatch(/<(path|rect|circle|line|polyline) [a-z]/);
      const { container, unmount } = render(<KindGlyph node={node} />);
      expect(container.querySelector(`[data-glyph="${icon}"]`), icon).not.toBeNull();
      unmount();
    }
    const sheet = document.head.querySelectorAll("style[data-kind-glyphs]");
    expect(sheet).toHaveLength(1);
    expect(sheet[0].textContent).toContain('[data-glyph="journal"]');
  });
});
