// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { pageMarks } from "./page-overlay";

describe("page activity marks", () => {
  it("finds canvas elements where the page shows them (its notes, its live frames), each time they are drawn; deletes show nothing there", () => {
    const root = document.createElement("div");
    root.innerHTML = `
      <div data-node-type="blockContainer" data-id="b1">Intro</div>
      <div data-canvas-frame-view="" data-frame-id="f1"><div data-element-id="s1"></div><div data-element-id="f1"></div></div>
      <div data-canvas-frame-view="" data-frame-id="f1"><div data-element-id="s1"></div></div>
      <section><div data-canvas-note-id="n1"></div></section>`;
    document.body.append(root);
    const marks = pageMarks(
      root,
      [
        { k: "add", ids: ["s1", "elsewhere"] },
        { k: "text", ids: ["n1"] },
        { k: "delete", ids: ["s2"], rects: [[0, 0, 10, 10]] },
        { k: "change", blocks: ["b1"] },
      ],
      "r1",
    );
    expect(marks).toHaveLength(4);
    expect(new Set(marks.map((m) => m.key)).size).toBe(4);
    expect(marks.every((m) => m.kind === "box")).toBe(true);
    expect(pageMarks(root, [{ k: "move", ids: ["elsewhere"] }], "r2")).toEqual([]);
    root.remove();
  });
});
