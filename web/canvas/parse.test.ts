import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { compareDrawing, getCanvasElement, parseCanvasElement, readCanvasElements } from "./parse";
import { canvasDoc, fields } from "./testing/builder";
import type { ElementType } from "./types";

const parsed = (type: ElementType, extra: Record<string, unknown>, id = "e1") => {
  const doc = canvasDoc({ [id]: fields(type, id, extra) });
  return getCanvasElement(doc, id);
};

describe("reading elements", () => {
  it.each<[string, ElementType, Record<string, unknown>]>([
    ["negative width", "shape", { w: -1 }],
    ["unknown type", "shape", { type: "blob" }],
    ["empty order key", "note", { z: "" }],
    ["colour outside the palette", "note", { color: "magenta" }],
    ["non-finite x", "text", { x: Infinity }],
    ["missing text", "text", { text: undefined }],
    ["bad stroke width", "shape", { strokeWidth: 3 }],
    ["note field of another note", "note", { field: "note:other" }],
    ["empty page order", "note", { pageOrder: "" }],
    ["connector end that is neither", "connector", { from: { id: "" } }],
    ["pen points not in triples", "pen", { points: [1, 2] }],
    ["pen with no points", "pen", { points: [] }],
    ["image without source", "image", { src: "" }],
    ["video of an unaccepted type", "video", { mime: "video/quicktime" }],
    ["audio with a video type", "audio", { mime: "video/mp4" }],
    ["video without size", "video", { naturalW: 0 }],
    ["video with a bad blob reference", "video", { src: "blob:xyz" }],
    ["video with a bad poster", "video", { poster: "nope" }],
    ["negative duration", "audio", { duration: -1 }],
  ])("skips an entry with %s", (_name, type, extra) => {
    expect(parsed(type, extra)).toBeUndefined();
  });

  it("keeps loading the rest when one entry is invalid", () => {
    const doc = canvasDoc({
      good: fields("shape", "good"),
      bad: fields("shape", "bad", { w: -1 }),
      odd: fields("note", "odd", { type: "unknown" }),
    });
    doc.getMap("surface").set("plain", "not a map");
    expect(readCanvasElements(doc).map((e) => e.id)).toEqual(["good"]);
  });

  it("reads missing optional fields with their documented values", () => {
    const c = parsed("connector", { label: undefined, labelSize: "huge", labelPos: 3, createdAt: "x", createdBy: 4 });
    expect(c).toMatchObject({ label: "", labelSize: "s", labelPos: 0.9, createdAt: 0, createdBy: "" });
    expect(parsed("connector", { labelPos: NaN })).toMatchObject({ labelPos: 0.5 });
    expect(parsed("connector", { labelPos: 0 })).toMatchObject({ labelPos: 0.1 });
    expect(parsed("text", { bold: "yes", wrap: 1 })).toMatchObject({ bold: false, wrap: false });
    expect(parsed("image", { alt: undefined })).toMatchObject({ alt: "" });
    expect(parsed("audio", { name: "n".repeat(300) })).toMatchObject({ name: "n".repeat(255) });
    expect(parsed("video", { src: `eblob:${"c".repeat(64)}` })).toBeDefined();
  });

  it("drops a bad side but keeps the end attached", () => {
    const c = parsed("connector", { from: { id: "a", side: "middle" }, to: { id: "b", side: "left" } });
    expect(c).toMatchObject({ from: { id: "a" }, to: { id: "b", side: "left" } });
    expect((c as { from: object }).from).not.toHaveProperty("side");
  });

  it.each<[string, unknown]>([
    ["65 lanes", { lanes: Array.from({ length: 65 }, (_, i) => ({ d: i % 2 ? "h" : "v", at: i })) }],
    ["two neighbouring h lanes", { lanes: [{ d: "h", at: 1 }, { d: "h", at: 2 }] }],
    ["no lanes", { lanes: [] }],
    ["a bad lane", { lanes: [{ d: "x", at: 1 }] }],
    ["a bad side", { lanes: [{ d: "h", at: 1 }], from: "up" }],
  ])("loads an elbow connector whose route has %s without a route", (_name, route) => {
    const c = parsed("connector", { mode: "elbow", route });
    expect(c).toBeDefined();
    expect(c).not.toHaveProperty("route");
  });

  it("keeps a valid route only for elbow connectors", () => {
    const route = { lanes: [{ d: "v", at: 5 }, { d: "h", at: 9 }], from: "right" };
    expect(parsed("connector", { mode: "elbow", route })).toMatchObject({ route });
    expect(parsed("connector", { mode: "straight", route })).not.toHaveProperty("route");
  });

  it("accepts shared text and plain strings in the text fields", () => {
    const doc = canvasDoc({ t: fields("text", "t", { text: "shared" }) });
    const entry = new Y.Map<unknown>();
    doc.getMap("surface").set("p", entry);
    for (const [k, v] of Object.entries(fields("frame", "p", { title: "plain" }))) entry.set(k, v);
    expect(getCanvasElement(doc, "t")).toMatchObject({ text: "shared" });
    expect((doc.getMap("surface").get("t") as Y.Map<unknown>).get("text")).toBeInstanceOf(Y.Text);
    expect(getCanvasElement(doc, "p")).toMatchObject({ title: "plain" });
  });

  it("never repairs on read", () => {
    const doc = canvasDoc({ bad: fields("shape", "bad", { w: -1 }) });
    const before = Y.encodeStateAsUpdate(doc);
    readCanvasElements(doc);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
    expect(parseCanvasElement("x", { type: "note" })).toBeUndefined();
  });
});

describe("drawing order", () => {
  it("puts frames below everything, then orders by key as plain strings, ties by id", () => {
    const doc = canvasDoc({
      n1: fields("note", "n1", { z: "a2" }),
      f1: fields("frame", "f1", { z: "a9" }),
      s2: fields("shape", "s2", { z: "a1" }),
      s1: fields("shape", "s1", { z: "a1" }),
      up: fields("shape", "up", { z: "Zz" }),
      f0: fields("frame", "f0", { z: "b0" }),
    });
    expect(readCanvasElements(doc).map((e) => e.id)).toEqual(["f1", "f0", "up", "s1", "s2", "n1"]);
    const [a, b] = readCanvasElements(doc);
    expect(compareDrawing(a, b)).toBeLessThan(0);
  });
});
