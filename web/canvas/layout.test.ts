import { describe, expect, it } from "vitest";
import { estimateNoteHeight, fitFrame, freeSlotInFrame, placeInGrid, placeNextTo, placeInRow } from "./layout";
import { seedWelcomeCanvas, WELCOME_BODY } from "./welcome";
import * as Y from "yjs";
import { readCanvasElements } from "./parse";
import { fragmentToTree } from "@/content/blocks";

describe("placing boxes", () => {
  it("places rightOf an anchor past an element already there", () => {
    const anchor = { x: 0, y: 0, w: 100, h: 100 };
    const inTheWay = { x: 128, y: 0, w: 100, h: 100 };
    expect(placeNextTo([anchor, inTheWay], anchor, "rightOf", { w: 50, h: 50 })).toEqual({ x: 256, y: 0, w: 50, h: 50 });
  });

  it("walks the frame's cells past its occupants and grows the frame to hold the slot", () => {
    const frame = { x: 0, y: 0, w: 200, h: 200 };
    const full = [{ x: 24, y: 24, w: 152, h: 152 }];
    const { slot, frame: grown } = freeSlotInFrame(frame, full, { w: 100, h: 100 });
    expect(slot).toEqual({ x: 24, y: 280, w: 100, h: 100 });
    expect(grown).toEqual({ x: 0, y: 0, w: 200, h: 408 });
  });

  it("lays a grid of the largest cell inside the frame and grows the frame to hold it", () => {
    // Cells of 104 x 64; (400 - 48 + 24) / 128 gives two columns.
    const { boxes, frame } = placeInGrid({ x: 3, y: 3, w: 400, h: 50 }, [{ w: 100, h: 60 }, { w: 40, h: 20 }, { w: 10, h: 10 }]);
    expect(boxes).toEqual([
      { x: 24, y: 24, w: 100, h: 60 },
      { x: 152, y: 24, w: 40, h: 20 },
      { x: 24, y: 112, w: 10, h: 10 },
    ]);
    expect(frame).toEqual({ x: 3, y: 3, w: 400, h: 149 });
    expect(placeInGrid({ x: 0, y: 0, w: 10, h: 10 }, [{ w: 50, h: 50 }, { w: 50, h: 50 }]).boxes.map((b) => b.x)).toEqual([24, 24]);
  });

  it("rows and frames stay on the grid", () => {
    expect(placeInRow([{ w: 101, h: 10 }, { w: 10, h: 10 }], { x: 3, y: 5 })).toEqual([
      { x: 0, y: 8, w: 101, h: 10 },
      { x: 128, y: 8, w: 10, h: 10 },
    ]);
    expect(fitFrame([{ x: 30, y: 30, w: 10, h: 10 }])).toEqual({ x: 0, y: 0, w: 64, h: 64 });
  });
});

describe("estimateNoteHeight", () => {
  it.each([
    ["empty text", "", 360, 258],
    ["a short line", "Hello", 360, 258],
    // 1,999 characters at 26 a line: 77 lines of 25.6, plus 2, times 1.15, plus 66.
    ["a long paragraph grows past the floor", "word ".repeat(400), 360, 2336],
  ])("%s", (_, text, width, want) => {
    expect(estimateNoteHeight(text, width)).toBe(Math.ceil(want));
  });

  it("counts headings, lists and code larger than one paragraph", () => {
    const rich = "# Title\n\n- one\n- two\n  - three\n\n```\na\nb\nc\nd\ne\nf\n```\n\n> quote\n\n" + "Paragraph text. ".repeat(20);
    expect(estimateNoteHeight(rich, 720)).toBeGreaterThan(estimateNoteHeight("Paragraph text. ".repeat(20), 720));
  });
});

describe("the welcome canvas", () => {
  it("lays out the page note, three frames with their notes and shapes, and three connectors", () => {
    const doc = new Y.Doc();
    expect(seedWelcomeCanvas(doc, "u")).toBe(true);
    const els = readCanvasElements(doc);
    const frames = els.filter((e) => e.type === "frame");
    expect(frames.map((f) => f.type === "frame" && f.title)).toEqual(["Sticky notes", "Shapes and arrows", "Your turn"]);
    expect(new Set(frames.map((f) => f.y)).size).toBe(1);
    expect(new Set(frames.map((f) => f.h)).size).toBe(1);
    for (let i = 1; i < frames.length; i++) expect(frames[i].x).toBe(frames[i - 1].x + frames[i - 1].w + 48);
    const page = els.find((e) => e.id === "page")!;
    expect([page.x, page.y, page.w]).toEqual([0, 0, 720]);
    expect(JSON.stringify(fragmentToTree(doc.getXmlFragment("content")))).toContain("endless board");
    expect(WELCOME_BODY).toMatch(/^This is a canvas/);
    const inFrame = (id: string, f: { x: number; y: number; w: number; h: number }) => {
      const e = els.find((x) => x.id === id)!;
      return e.x >= f.x && e.y >= f.y && e.x + e.w <= f.x + f.w && e.y + e.h <= f.y + f.h;
    };
    const notes = els.filter((e) => e.type === "note" && e.id !== "page");
    expect(notes).toHaveLength(4);
    expect(notes.slice(0, 3).every((n) => inFrame(n.id, frames[0]))).toBe(true);
    expect(els.filter((e) => e.type === "shape").every((s) => inFrame(s.id, frames[1]))).toBe(true);
    expect(els.filter((e) => e.type === "connector")).toHaveLength(3);
    expect(seedWelcomeCanvas(doc, "u")).toBe(false);
  });
});
