import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getCanvasElement, readCanvasElements } from "../parse";
import { canvasDoc, fields } from "../testing/builder";
import { CanvasElementError, type ElementType } from "../types";
import { ensurePageNote, insertCanvasElements, replaceCanvasElement } from "./insert";

function origins(doc: Y.Doc): unknown[] {
  const out: unknown[] = [];
  doc.on("afterTransaction", (tr: Y.Transaction) => out.push(tr.origin));
  return out;
}

describe("inserting elements", () => {
  it.each<[ElementType, Record<string, unknown>, Record<string, unknown>]>([
    ["note", {}, { w: 360, h: 120, color: "default", showInPage: false }],
    ["text", {}, { w: 200, h: 28, text: "", size: "m", color: "default", align: "left" }],
    ["shape", {}, { w: 160, h: 100, shape: "rect", fill: "default", strokeWidth: 2, strokeStyle: "solid", label: "", labelSize: "m" }],
    ["frame", {}, { w: 480, h: 320, title: "Frame", color: "default" }],
    ["image", { src: "blob:x", naturalW: 300, naturalH: 200 }, { w: 300, h: 200, alt: "" }],
    ["video", { src: `blob:${"a".repeat(64)}`, name: "v", mime: "video/webm", naturalW: 1920, naturalH: 1080 }, { w: 640, h: 360 }],
    ["video", { src: `blob:${"a".repeat(64)}`, name: "v", mime: "video/webm", naturalW: 0.4, naturalH: 200 }, { w: 1, h: 200 }],
    ["audio", { src: `blob:${"a".repeat(64)}`, name: "a", mime: "audio/ogg", h: 300 }, { w: 360, h: 72 }],
    ["pen", { points: [0, 0, 1], size: 8, w: 1, h: 1 }, { color: "default", highlighter: false }],
    [
      "connector",
      { from: { x: 0, y: 0 }, to: { x: 10, y: 0 } },
      { mode: "straight", startArrow: "none", endArrow: "arrow", label: "", labelSize: "s", labelPos: 0.5, x: 0, y: 0, w: 10, h: 0 },
    ],
    ["note", { w: 100 }, { w: 240 }],
    ["note", { w: 5000 }, { w: 1600 }],
    ["text", { w: 3 }, { w: 24 }],
    ["audio", { src: `blob:${"a".repeat(64)}`, name: "a", mime: "audio/ogg", w: 2000 }, { w: 960 }],
    ["shape", { w: 0 }, { w: 1 }],
  ])("a new %s with %j gets %j", (type, given, expected) => {
    const doc = new Y.Doc();
    const [id] = insertCanvasElements(doc, [{ type, ...given }], "u1");
    expect(getCanvasElement(doc, id)).toMatchObject({ type, createdBy: "u1", ...expected });
  });

  it("keeps given ids, stacks keyless elements above their layer and answers ids in input order", () => {
    const doc = canvasDoc({ top: fields("shape", "top", { z: "a5" }), fr: fields("frame", "fr", { z: "b0" }) });
    const ids = insertCanvasElements(doc, [{ type: "shape", id: "mine" }, { type: "frame" }, { type: "note" }, { type: "shape", z: "a0" }], "u");
    expect(ids[0]).toBe("mine");
    expect(ids[1]).toMatch(/^[A-Za-z0-9_-]{21}$/);
    const els = readCanvasElements(doc).map((e) => e.id);
    expect(els).toEqual(["fr", ids[1], ids[3], "top", "mine", ids[2]]);
    const note = getCanvasElement(doc, ids[2]);
    expect(note).toMatchObject({ field: `note:${ids[2]}` });
  });

  it("stores text fields as shared text and stamps the times", () => {
    const doc = new Y.Doc();
    const [id] = insertCanvasElements(doc, [{ type: "text", text: "hi" }], "u");
    const entry = doc.getMap("surface").get(id) as Y.Map<unknown>;
    expect(entry.get("text")).toBeInstanceOf(Y.Text);
    expect(entry.get("createdAt")).toBe(entry.get("updatedAt"));
    expect(entry.get("createdAt")).toBeGreaterThan(0);
  });

  it("refuses an element it could not read back and writes nothing", () => {
    const doc = new Y.Doc();
    expect(() => insertCanvasElements(doc, [{ type: "shape" }, { type: "shape", fill: "plaid" }], "u")).toThrow(CanvasElementError);
    expect(() => insertCanvasElements(doc, [{ type: "image", naturalW: 1, naturalH: 1 }], "u")).toThrow('invalid "src"');
    expect(doc.getMap("surface").size).toBe(0);
  });

  it("gives an inserted connector its stored box", () => {
    const doc = canvasDoc({ a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100 }), b: fields("shape", "b", { x: 300, y: 0, w: 100, h: 100 }) });
    const [id] = insertCanvasElements(doc, [{ type: "connector", from: { id: "a" }, to: { id: "b" } }], "u");
    expect(getCanvasElement(doc, id)).toMatchObject({ x: 100, y: 50, w: 200, h: 0 });
  });
});

describe("replacing an element", () => {
  it("keeps the id and order key and stamps new creation fields", () => {
    const doc = canvasDoc({ e: fields("shape", "e", { z: "a7", createdBy: "old", createdAt: 1 }) });
    expect(replaceCanvasElement(doc, "e", { type: "text", text: "new", w: 10 }, "me")).toBe(true);
    expect(getCanvasElement(doc, "e")).toMatchObject({ type: "text", text: "new", z: "a7", createdBy: "me", w: 24 });
    expect(replaceCanvasElement(doc, "nothing", { type: "text" }, "me")).toBe(false);
  });
});

describe("the page note", () => {
  it("is made once, outside the undo history", () => {
    const doc = new Y.Doc();
    const seen = origins(doc);
    expect(ensurePageNote(doc, "u", { x: 5, y: 6 })).toBe(true);
    expect(ensurePageNote(doc, "u")).toBe(false);
    expect(getCanvasElement(doc, "page")).toMatchObject({ type: "note", field: "content", x: 5, y: 6, w: 720, h: 160, z: "a0" });
    expect(seen).toEqual(["canvas-measure"]);
  });

  it("replaces an invalid entry under its id", () => {
    const doc = canvasDoc({ page: { type: "note", z: "" } });
    expect(ensurePageNote(doc, "u")).toBe(true);
    expect(getCanvasElement(doc, "page")).toMatchObject({ x: 0, y: 0 });
  });
});
