import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getCanvasElement } from "../parse";
import { canvasDoc, fields } from "../testing/builder";
import { moveCanvasElements } from "../writes/move";
import { refreshConnectorBounds } from "./bounds";

const entry = (doc: Y.Doc, id: string) => doc.getMap("surface").get(id) as Y.Map<unknown>;

describe("stored connector boxes", () => {
  const board = () => {
    const doc = canvasDoc({
      a: fields("shape", "a", { x: 0, y: -200, w: 100, h: 100 }),
      c: fields("shape", "c", { x: 0, y: 200, w: 100, h: 100 }),
      b: fields("shape", "b", { x: 400, y: 0, w: 100, h: 100 }),
      k1: fields("connector", "k1", { from: { id: "a", side: "right" }, to: { id: "b", side: "left" } }),
      k2: fields("connector", "k2", { from: { id: "c", side: "right" }, to: { id: "b", side: "left" } }),
    });
    refreshConnectorBounds(doc, ["a", "b", "c"]);
    return doc;
  };

  it("re-routes the connectors sharing an element with a moved one, since their ports shift", () => {
    const doc = board();
    // k1 comes from above, so it takes the upper port of b's left side.
    expect(getCanvasElement(doc, "k1")).toMatchObject({ y: -150, h: 187.5 });
    expect(getCanvasElement(doc, "k2")).toMatchObject({ y: 62.5, h: 187.5 });
    // Moving a far below c swaps the two ports; k2 is not attached to a but must follow.
    moveCanvasElements(doc, ["a"], 0, 600);
    expect(getCanvasElement(doc, "k2")).toMatchObject({ y: 37.5, h: 212.5 });
    expect(getCanvasElement(doc, "k1")).toMatchObject({ y: 62.5, h: 387.5 });
  });

  it("writes only boxes that moved, stamping only the changed connectors", () => {
    const doc = board();
    entry(doc, "k1").set("updatedAt", 1);
    entry(doc, "k2").set("updatedAt", 1);
    expect(refreshConnectorBounds(doc, ["b"])).toEqual([]);
    const x = getCanvasElement(doc, "k1")!.x;
    entry(doc, "k1").set("x", x + 0.005);
    expect(refreshConnectorBounds(doc, ["k1"])).toEqual([]);
    entry(doc, "k1").set("x", x + 5);
    expect(refreshConnectorBounds(doc, ["k1"])).toEqual(["k1"]);
    expect(getCanvasElement(doc, "k1")!.x).toBe(x);
    expect(getCanvasElement(doc, "k1")!.updatedAt).toBeGreaterThan(1);
    expect(getCanvasElement(doc, "k2")!.updatedAt).toBe(1);
  });

  it("turns an end whose element disappeared into a free end where it was drawn", () => {
    const doc = board();
    const before = getCanvasElement(doc, "k1")!;
    doc.getMap("surface").delete("a");
    refreshConnectorBounds(doc, ["a"]);
    expect(getCanvasElement(doc, "k1")).toMatchObject({ from: { x: before.x, y: before.y }, to: { id: "b", side: "left" } });
  });
});
