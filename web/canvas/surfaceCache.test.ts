import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getCanvasElement } from "./parse";
import { canvasDoc, fields } from "./testing/builder";
import { moveCanvasElements } from "./writes/move";
import { SurfaceView } from "./view";

const board = () =>
  canvasDoc({
    a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100 }),
    b: fields("shape", "b", { x: 300, y: 0, w: 100, h: 100 }),
    c: fields("connector", "c", { from: { id: "a" }, to: { id: "b" } }),
  });
const entry = (doc: Y.Doc, id: string) => doc.getMap("surface").get(id) as Y.Map<unknown>;

describe("cached reads of the stored canvas", () => {
  it("see writes made by others inside a transaction that is still open", () => {
    const doc = board();
    moveCanvasElements(doc, ["a"], 1, 0); // warms the cache
    doc.transact(() => {
      entry(doc, "b").set("y", 500);
      entry(doc, "c").set("to", { id: "a" });
      expect(new SurfaceView(doc).get("b")).toMatchObject({ y: 500 });
      expect(new SurfaceView(doc).connectorsAt("b")).toEqual([]);
    });
  });

  it("see remote updates and nested text changes", () => {
    const doc = board();
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    expect(new SurfaceView(doc).connectorsAt("b").map((c) => c.id)).toEqual(["c"]);
    entry(other, "c").set("to", { x: 1, y: 1 });
    (entry(other, "b").get("label") as Y.Text).insert(0, "hi");
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(other));
    const view = new SurfaceView(doc);
    expect(view.connectorsAt("b")).toEqual([]);
    expect(view.get("b")).toMatchObject({ label: "hi" });
  });

  it("are fresh inside observers of the document", () => {
    const doc = board();
    new SurfaceView(doc).get("a");
    let seen: unknown;
    doc.getMap("surface").observeDeep(() => {
      seen = new SurfaceView(doc).get("a")?.x;
    });
    entry(doc, "a").set("x", 42);
    expect(seen).toBe(42);
    expect(getCanvasElement(doc, "a")).toMatchObject({ x: 42 });
  });
});
