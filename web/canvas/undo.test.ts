import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { insertCanvasElements } from "./writes/insert";
import { writeMeasuredNoteHeight } from "./writes/update";
import { moveCanvasElements } from "./writes/move";
import { getCanvasElement, surfaceOf } from "./parse";
import { canvasDoc, fields } from "./testing/builder";
import { createCanvasUndoManager } from "./undo";

describe("canvas undo scope", () => {
  it("never undoes measured sizes or remote changes", () => {
    const doc = canvasDoc({ n: fields("note", "n", { x: 0, y: 0, h: 100 }) });
    const undo = createCanvasUndoManager(doc);
    writeMeasuredNoteHeight(doc, "n", 300);
    doc.transact(() => (surfaceOf(doc).get("n") as Y.Map<unknown>).set("x", 50), "remote");
    expect(undo.canUndo()).toBe(false);
    expect(getCanvasElement(doc, "n")).toMatchObject({ x: 50, h: 300 });
  });

  it("makes a held drag one step, however long it lasts", () => {
    const doc = canvasDoc({ s: fields("shape", "s", { x: 0, y: 0 }) });
    const undo = createCanvasUndoManager(doc);
    const release = undo.hold();
    for (let i = 0; i < 5; i++) moveCanvasElements(doc, ["s"], 10, 0);
    release();
    moveCanvasElements(doc, ["s"], 0, 7);
    undo.undo();
    expect(getCanvasElement(doc, "s")).toMatchObject({ x: 50, y: 0 });
    undo.undo();
    expect(getCanvasElement(doc, "s")).toMatchObject({ x: 0, y: 0 });
  });

  it("takes in the blocks of notes made after it opened", () => {
    const doc = canvasDoc({});
    const undo = createCanvasUndoManager(doc);
    const [id] = insertCanvasElements(doc, [{ type: "note" }], "u");
    undo.cut();
    doc.transact(() => doc.getXmlFragment(`note:${id}`).insert(0, [new Y.XmlElement("paragraph")]), "canvas");
    undo.undo();
    expect(doc.getXmlFragment(`note:${id}`).length).toBe(0);
    expect(getCanvasElement(doc, id)).toBeDefined();
  });
});
