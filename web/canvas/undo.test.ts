import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { insertCanvasElements } from "./writes/insert";
import { writeMeasuredNoteHeight } from "./writes/update";
import { moveCanvasElements } from "./writes/move";
import { getCanvasElement, surfaceOf } from "./parse";
import { canvasDoc, fields } from "./testing/builder";
import { createCanvasUndoManager, createCanvasUndoManagerInSteps } from "./undo";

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

  it("built in steps, takes in every note, those made between the steps too; closed early, tracks nothing", () => {
    const notes = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`n${i}`, fields("note", `n${i}`, { x: i * 300, y: 0 })]));
    const write = (id: string) => doc.transact(() => doc.getXmlFragment(`note:${id}`).insert(0, [new Y.XmlElement("paragraph")]), "canvas");
    let doc = canvasDoc(notes);
    const steps = createCanvasUndoManagerInSteps(doc, 3);
    let pauses = 0;
    let next = steps.next();
    for (; !next.done; next = steps.next()) if (++pauses === 1) insertCanvasElements(doc, [{ type: "note", id: "late" }], "u");
    expect(pauses).toBeGreaterThan(2);
    const undo = next.value;
    for (const id of ["n0", "n9", "late"]) {
      undo.cut();
      write(id);
      undo.cut();
      undo.undo();
      expect(doc.getXmlFragment(`note:${id}`).length, id).toBe(0);
    }
    undo.destroy();

    // What stays attached to the document: the surface's observers and the document's transaction listeners.
    doc = canvasDoc(notes);
    const attached = () => [(surfaceOf(doc) as unknown as { _eH: { l: unknown[] } })._eH.l.length, (doc as unknown as { _observers: Map<string, Set<unknown>> })._observers.get("afterTransaction")?.size ?? 0];
    const before = attached();
    const early = createCanvasUndoManagerInSteps(doc, 3);
    early.next();
    expect(attached()).not.toEqual(before);
    early.return(undefined as never);
    expect(attached()).toEqual(before);
  });
});
