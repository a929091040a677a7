// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { nodeColor, parseRgb, themeColors } from "./theme-colors";

afterEach(() => document.documentElement.removeAttribute("style"));

describe("themeColors", () => {
  it("falls back to the defaults when the theme sets nothing", () => {
    const t = themeColors(document);
    expect(t.groups.inbox).toBe("rgb(128, 128, 128)");
    expect(t.blocks.default).toBe("rgb(20, 20, 20)");
    expect([t.edge, t.edgeFolder, t.background, t.foreground, t.primary, t.font]).toEqual([
      "rgb(141, 141, 134)",
      "rgb(188, 187, 181)",
      "rgb(255, 255, 255)",
      "rgb(20, 20, 20)",
      "rgb(27, 110, 243)",
      "system-ui, sans-serif",
    ]);
    expect(document.body.children).toHaveLength(0);
  });

  it("reads the theme's properties as rgb colours", () => {
    const root = document.documentElement.style;
    root.setProperty("--block-blue-text", "#0000ff");
    root.setProperty("--graph-edge", "rgba(1, 2, 3, 0.5)");
    root.setProperty("--font-sans", "Inter, sans-serif");
    const t = themeColors(document);
    expect(t.groups.inbox).toBe("rgb(0, 0, 255)");
    expect(t.blocks.blue).toBe("rgb(0, 0, 255)");
    expect(t.edge).toBe("rgb(1, 2, 3)");
    expect(t.font).toBe("Inter, sans-serif");
    expect(nodeColor({ group: "inbox" }, t)).toBe("rgb(0, 0, 255)");
    expect(nodeColor({ group: "none", color: "#ff0000" }, t)).toBe("rgb(255, 0, 0)");
    expect(nodeColor({ group: "none", color: "blue" }, t)).toBe("rgb(0, 0, 255)");
  });

  it("works without a document", () => {
    expect(themeColors(undefined).primary).toBe("rgb(27, 110, 243)");
    expect(parseRgb("rgb(1.4 2 3 / 50%)")).toBe("rgb(1, 2, 3)");
  });
});
