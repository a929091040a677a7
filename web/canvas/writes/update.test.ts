import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getCanvasElement } from "../parse";
import { canvasDoc, fields } from "../testing/builder";
import { CanvasElementError } from "../types";
import {
  resizeCanvasElement,
  setCanvasText,
  updateCanvasElement,
  updateCanvasElements,
  writeMeasuredNoteHeight,
  writeMeasuredTextSize,
} from "./update";

const entry = (doc: Y.Doc, id: string) => doc.getMap("surface").get(id) as Y.Map<unknown>;

function originsOf(doc: Y.Doc): unknown[] {
  const out: unknown[] = [];
  doc.on("afterTransaction", (tr: Y.Transaction) => out.push(tr.origin));
  return out;
}

const twoShapes = () => ({
  a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100 }),
  b: fields("shape", "b", { x: 300, y: 0, w: 100, h: 100 }),
  c: fields("connector", "c", { from: { id: "a" }, to: { id: "b" }, x: 100, y: 50, w: 200, h: 0 }),
});

describe("updating one element", () => {
  it("writes the patch except the fixed keys, limits width and label position, removes undefined keys", () => {
    const doc = canvasDoc({ n: fields("note", "n", { createdBy: "x", createdAt: 5, pageOrder: "a1" }), c: fields("connector", "c") });
    expect(updateCanvasElement(doc, "n", { id: "z", type: "shape", createdBy: "y", createdAt: 9, w: 50, color: "red", pageOrder: undefined })).toBe(true);
    expect(getCanvasElement(doc, "n")).toMatchObject({ type: "note", createdBy: "x", createdAt: 5, w: 240, color: "red" });
    expect(entry(doc, "n").has("pageOrder")).toBe(false);
    updateCanvasElement(doc, "c", { labelPos: 2 });
    expect(entry(doc, "c").get("labelPos")).toBe(0.9);
    expect(updateCanvasElement(doc, "missing", { x: 1 })).toBe(false);
  });

  it("refuses a patch that would make the element invalid, writing nothing", () => {
    const doc = canvasDoc({ s: fields("shape", "s") });
    const before = Y.encodeStateVector(doc);
    expect(() => updateCanvasElement(doc, "s", { fill: "plaid" })).toThrow(CanvasElementError);
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });

  it("merges text into the shared text so a concurrent edit survives", () => {
    const doc = canvasDoc({ t: fields("text", "t", { text: "hello world" }) });
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    (entry(other, "t").get("text") as Y.Text).insert(0, ">> ");
    updateCanvasElement(doc, "t", { text: "hello brave world" });
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(other));
    expect(getCanvasElement(doc, "t")).toMatchObject({ text: ">> hello brave world" });
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ["leaving elbow mode", { mode: "straight" }, false],
    ["changing an end", { to: { id: "b", side: "top" } }, false],
    ["a patch that brings its own route", { from: { id: "a" }, route: { lanes: [{ d: "h", at: 7 }] } }, true],
    ["a style change", { stroke: "red" }, true],
  ])("an elbow connector's route after %s is kept: %s", (_n, patch, kept) => {
    const doc = canvasDoc({ ...twoShapes(), c: fields("connector", "c", { from: { id: "a" }, to: { id: "b" }, mode: "elbow", route: { lanes: [{ d: "v", at: 200 }] } }) });
    updateCanvasElement(doc, "c", patch);
    expect(entry(doc, "c").has("route")).toBe(kept);
  });

  it("refreshes the boxes of connectors touching a moved element, and of the old ends of a re-attached one", () => {
    const doc = canvasDoc({ ...twoShapes(), d: fields("shape", "d", { x: 0, y: 300, w: 100, h: 100 }) });
    updateCanvasElement(doc, "b", { y: 200 });
    expect(getCanvasElement(doc, "c")).toMatchObject({ x: 100, y: 50, w: 200, h: 200 });
    updateCanvasElement(doc, "c", { to: { id: "d" } });
    expect(getCanvasElement(doc, "c")).toMatchObject({ x: 50, y: 100, w: 0, h: 200 });
  });
});

describe("updating several elements", () => {
  it("skips missing ids and elements the patch does not fit", () => {
    const doc = canvasDoc({ t: fields("text", "t"), p: fields("pen", "p") });
    expect(updateCanvasElements(doc, ["t", "p", "gone"], { size: "l" })).toEqual(["t"]);
    expect(getCanvasElement(doc, "p")).toMatchObject({ size: 4 });
  });
});

describe("setting text", () => {
  it("turns a plain-string field into shared text, with its own origin", () => {
    const doc = canvasDoc({});
    const plain = new Y.Map<unknown>();
    doc.getMap("surface").set("f", plain);
    for (const [k, v] of Object.entries(fields("frame", "f", { title: "Old" }))) plain.set(k, v);
    const seen = originsOf(doc);
    expect(setCanvasText(doc, "f", "title", "Old frame")).toBe(true);
    expect(entry(doc, "f").get("title")).toBeInstanceOf(Y.Text);
    expect(getCanvasElement(doc, "f")).toMatchObject({ title: "Old frame" });
    expect(seen).toEqual(["canvas-text"]);
    expect(setCanvasText(doc, "f", "label", "x")).toBe(false);
  });

  it("refreshes a connector's box when its label changes", () => {
    const doc = canvasDoc(twoShapes());
    setCanvasText(doc, "c", "label", "a long label");
    expect(getCanvasElement(doc, "c")!.h).toBeGreaterThan(0);
  });
});

describe("resizing", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a note keeps a width of at least 240 and its height", fields("note", "e", { h: 120 }), { w: 240, h: 120 }],
    ["an audio element keeps its height of 72", fields("audio", "e"), { w: 240, h: 72 }],
    ["a text element starts wrapping", fields("text", "e"), { w: 100, h: 300, wrap: true }],
    ["a shape keeps a height of at least 1", fields("shape", "e"), { w: 100, h: 300 }],
  ])("%s", (_n, f, expected) => {
    const doc = canvasDoc({ e: f });
    resizeCanvasElement(doc, "e", { x: 5, y: 6, w: 100, h: 300 });
    expect(getCanvasElement(doc, "e")).toMatchObject({ x: 5, y: 6, ...expected });
  });

  it("does not resize connectors", () => {
    const doc = canvasDoc(twoShapes());
    expect(resizeCanvasElement(doc, "c", { x: 0, y: 0, w: 5, h: 5 })).toBe(false);
    const s = canvasDoc({ s: fields("shape", "s", { h: 50 }) });
    resizeCanvasElement(s, "s", { x: 0, y: 0, w: 5, h: 0 });
    expect(getCanvasElement(s, "s")).toMatchObject({ h: 1 });
  });
});

describe("measured sizes", () => {
  it("stores a note's height only when it moved by 1 or more", () => {
    const doc = canvasDoc({ n: fields("note", "n", { h: 120 }), t: fields("text", "t") });
    const seen = originsOf(doc);
    expect(writeMeasuredNoteHeight(doc, "n", 120.4)).toBe(false);
    expect(writeMeasuredNoteHeight(doc, "n", 119.6)).toBe(false);
    expect(writeMeasuredNoteHeight(doc, "n", 180.4)).toBe(true);
    expect(writeMeasuredNoteHeight(doc, "n", -1)).toBe(false);
    expect(writeMeasuredNoteHeight(doc, "t", 300)).toBe(false);
    expect(getCanvasElement(doc, "n")).toMatchObject({ h: 180 });
    expect(seen.every((o) => o === "canvas-measure")).toBe(true);
  });

  it("stores a text's width only while it does not wrap", () => {
    const doc = canvasDoc({ t: fields("text", "t", { w: 200, h: 28 }), w: fields("text", "w", { w: 200, h: 28, wrap: true }) });
    expect(writeMeasuredTextSize(doc, "t", { w: 200.4, h: 28.2 })).toBe(false);
    expect(writeMeasuredTextSize(doc, "t", { w: 10, h: 40 })).toBe(true);
    expect(getCanvasElement(doc, "t")).toMatchObject({ w: 24, h: 40 });
    writeMeasuredTextSize(doc, "w", { w: 50, h: 90 });
    expect(getCanvasElement(doc, "w")).toMatchObject({ w: 200, h: 90 });
  });
});
