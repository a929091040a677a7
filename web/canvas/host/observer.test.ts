import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { insertCanvasElements } from "../writes/insert";
import { moveCanvasElements } from "../writes/move";
import { updateCanvasElement } from "../writes/update";
import { CanvasObserver, GLIDE_MS } from "./observer";
import { buildCanvasIndex } from "../canvasIndex";
import { readCanvasElements, surfaceOf } from "../parse";
import { refreshConnectorBounds } from "../routing/bounds";
import { docOf, element, link } from "../testing/builder";

/** A canvas with one shape, and a second device's copy of it. */
function pair() {
  const here = new Y.Doc();
  const [id] = insertCanvasElements(here, [{ type: "shape", x: 0, y: 0, w: 100, h: 50 }], "u1");
  const there = new Y.Doc();
  Y.applyUpdate(there, Y.encodeStateAsUpdate(here));
  const observer = new CanvasObserver(here);
  const fromThere = (change: (doc: Y.Doc) => void) => {
    Y.applyUpdate(there, Y.encodeStateAsUpdate(here, Y.encodeStateVector(there)));
    const sv = Y.encodeStateVector(here);
    change(there);
    Y.applyUpdate(here, Y.encodeStateAsUpdate(there, sv), "remote");
  };
  return { here, id, observer, fromThere };
}

describe("glides of remote moves", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.advanceTimersByTime(1000);
  });
  afterEach(() => vi.useRealTimers());

  it("slides a remote move of 100 from its old place over the glide time", () => {
    const { id, observer, fromThere } = pair();
    fromThere((doc) => moveCanvasElements(doc, [id], 100, 0));
    expect(observer.get(id)!.x).toBe(100);
    expect(observer.rectOf(id)!.x).toBeCloseTo(0);
    vi.advanceTimersByTime(GLIDE_MS / 2);
    const mid = observer.rectOf(id)!.x;
    // The ease out: past the halfway point at half time.
    expect(mid).toBeGreaterThan(50);
    expect(mid).toBeLessThan(100);
    vi.advanceTimersByTime(GLIDE_MS);
    expect(observer.rectOf(id)!.x).toBe(100);
    expect(observer.glideOffset(id)).toBeNull();
  });

  it.each([
    ["a move of 10", (doc: Y.Doc, id: string) => moveCanvasElements(doc, [id], 10, 0)],
    ["a resize", (doc: Y.Doc, id: string) => updateCanvasElement(doc, id, { x: 200, w: 300 })],
  ])("shows %s at once", (_name, change) => {
    const { id, observer, fromThere } = pair();
    fromThere((doc) => change(doc, id));
    expect(observer.rectOf(id)).toEqual(observer.index.rectOf(id));
    expect(observer.glideOffset(id)).toBeNull();
  });

  it("never glides a local move, nor a remote one right after another change", () => {
    const { here, id, observer, fromThere } = pair();
    moveCanvasElements(here, [id], 100, 0);
    expect(observer.glideOffset(id)).toBeNull();
    fromThere((doc) => moveCanvasElements(doc, [id], 100, 0));
    expect(observer.glideOffset(id)).toBeNull();
    vi.advanceTimersByTime(300);
    fromThere((doc) => moveCanvasElements(doc, [id], 100, 0));
    expect(observer.glideOffset(id)).not.toBeNull();
  });
});

describe("following a drag of an element with many connectors", () => {
  /** A hub with connectors to a ring of shapes, two of which are also joined to each other. */
  function board() {
    const shapes = Array.from({ length: 12 }, (_, i) =>
      element("shape", `s${i}`, { x: Math.round(Math.cos(i / 2) * 600), y: Math.round(Math.sin(i / 2) * 400), w: 100, h: 60 }),
    );
    const hub = element("note", "hub", { x: 0, y: 0, w: 240, h: 120 });
    const links = shapes.map((s, i) => link(`c${i}`, "hub", s.id, { mode: i % 2 ? "elbow" : "straight" }));
    links.push(link("c-side", "s0", "s1"), link("c-twin", "hub", "s0"));
    return docOf([hub, ...shapes, ...links]);
  }

  it("routes every connector as a fresh index would, and writes the stored boxes once at the drag's end", () => {
    const deferred = board();
    const plain = board();
    const observer = new CanvasObserver(deferred);
    for (let i = 1; i <= 5; i++) {
      moveCanvasElements(deferred, ["hub"], 37, -23, observer.measured, { deferConnectorBounds: true });
      moveCanvasElements(plain, ["hub"], 37, -23);
    }
    const sameAsFresh = () => {
      const fresh = buildCanvasIndex(readCanvasElements(deferred), observer.measured);
      for (const id of fresh.elements.keys()) {
        expect(observer.index.geometryOf(id), id).toEqual(fresh.geometryOf(id));
        expect(observer.index.rectOf(id), id).toEqual(fresh.rectOf(id));
      }
      expect(observer.index.ports.ports).toEqual(fresh.ports.ports);
      expect(observer.index.ports.lanes).toEqual(fresh.ports.lanes);
    };
    sameAsFresh();
    refreshConnectorBounds(deferred, ["hub"]);
    const boxes = (doc: Y.Doc) => readCanvasElements(doc).filter((el) => el.type === "connector").map(({ id, x, y, w, h }) => ({ id, x, y, w, h }));
    expect(boxes(deferred)).toEqual(boxes(plain));
    // A measured height, a removed twin (its partner's lane goes back to 0) and a new one follow as well.
    observer.setHeight("hub", 300);
    sameAsFresh();
    updateCanvasElement(deferred, "c-twin", { to: { id: "s1" } }, observer.measured);
    sameAsFresh();
    moveCanvasElements(deferred, ["s1"], 5, 5, observer.measured, { deferConnectorBounds: true });
    sameAsFresh();
    observer.destroy();
  });

  it("built in slices, holds what a built-at-once observer holds, with the changes made while it was built", async () => {
    const doc = board();
    let pauses = 0;
    const pause = async () => {
      // Between slices another device moves the hub, a shape goes and a note comes.
      if (++pauses === 1)
        doc.transact(() => {
          moveCanvasElements(doc, ["hub"], 50, 0);
          surfaceOf(doc).delete("s3");
        }, "remote");
      if (pauses === 2) insertCanvasElements(doc, [{ type: "note", x: 900, y: 0 }], "u2");
    };
    const sliced = (await CanvasObserver.open(doc, { sliceMs: 0, pause }))!;
    expect(pauses).toBeGreaterThan(2);
    const whole = new CanvasObserver(doc);
    expect(sliced.get("s3")).toBeUndefined();
    expect(sliced.get("hub")!.x).toBe(50);
    for (const id of whole.index.elements.keys()) {
      expect(sliced.get(id), id).toEqual(whole.get(id));
      expect(sliced.index.geometryOf(id), id).toEqual(whole.index.geometryOf(id));
    }
    expect([...sliced.index.elements.keys()].sort()).toEqual([...whole.index.elements.keys()].sort());
    // It follows the document from then on.
    moveCanvasElements(doc, ["hub"], 0, 30, sliced.measured);
    expect(sliced.get("hub")!.y).toBe(30);
    // Closed before it is built, it answers nothing and leaves the document alone.
    expect(await CanvasObserver.open(doc, { sliceMs: 0, pause: async () => {}, cancelled: () => true })).toBeNull();
    sliced.destroy();
    whole.destroy();
  });
});

describe("measured sizes across views of one document", () => {
  it("a board opened again starts from the heights its last view measured, built at once or in slices", async () => {
    const doc = new Y.Doc();
    const [note] = insertCanvasElements(doc, [{ type: "note", x: 0, y: 0, w: 200, h: 120 }], "u1");
    const first = new CanvasObserver(doc);
    expect(first.rectOf(note)!.h).toBe(120);
    first.setHeight(note, 260);
    first.destroy();
    const again = new CanvasObserver(doc);
    expect(again.rectOf(note)!.h).toBe(260);
    again.setHeight(note, 300);
    again.destroy();
    const sliced = (await CanvasObserver.open(doc, { pause: () => Promise.resolve() }))!;
    expect(sliced.rectOf(note)!.h).toBe(300);
    sliced.destroy();
    // Another document keeps its own sizes.
    const other = new Y.Doc();
    const [n2] = insertCanvasElements(other, [{ type: "note", x: 0, y: 0, w: 200, h: 120 }], "u1");
    expect(new CanvasObserver(other).rectOf(n2)!.h).toBe(120);
  });
});

describe("subscriptions", () => {
  /** A hub joined to two shapes, a third shape joined to nothing, with a record of who was told. */
  function watched() {
    const doc = docOf([
      element("note", "hub", { x: 0, y: 0, w: 240, h: 120 }),
      element("shape", "a", { x: 500, y: 0, w: 100, h: 60 }),
      element("shape", "b", { x: 0, y: 400, w: 100, h: 60 }),
      element("shape", "alone", { x: 900, y: 900, w: 100, h: 60 }),
      link("ca", "hub", "a"),
      link("cb", "hub", "b"),
    ]);
    const observer = new CanvasObserver(doc);
    const told: string[] = [];
    for (const id of ["hub", "a", "alone", "ca", "cb"]) observer.subscribeElement(id, () => told.push(id));
    for (const id of ["ca", "cb"]) observer.subscribePorts(id, () => told.push(`route ${id}`));
    observer.subscribeIds(() => told.push("ids"));
    observer.subscribeOrder(() => told.push("order"));
    observer.subscribe(() => told.push("any"));
    return { doc, observer, told };
  }

  it.each([
    ["a move of the hub: the hub and its connectors' routes", (doc: Y.Doc, ob: CanvasObserver) => moveCanvasElements(doc, ["hub"], 40, 10, ob.measured, { deferConnectorBounds: true }), ["hub", "route ca", "route cb", "any"]],
    ["a move of a lone shape: that shape only", (doc: Y.Doc, ob: CanvasObserver) => moveCanvasElements(doc, ["alone"], 40, 10, ob.measured), ["alone", "any"]],
    ["a measured height of the hub", (_doc: Y.Doc, ob: CanvasObserver) => ob.setHeight("hub", 300), ["hub", "route ca", "route cb", "any"]],
    ["a new layer: the element and the order", (doc: Y.Doc, ob: CanvasObserver) => updateCanvasElement(doc, "alone", { z: "z9" }, ob.measured), ["alone", "order", "any"]],
    ["a new element: the id set and the order", (doc: Y.Doc) => insertCanvasElements(doc, [{ type: "shape", x: 0, y: 0, w: 10, h: 10 }], "u1"), ["ids", "order", "any"]],
    ["a deleted connector: itself, the id set and the order", (doc: Y.Doc) => surfaceOf(doc).delete("ca"), ["ca", "ids", "order", "any"]],
  ])("%s", (_name, change, expected) => {
    const { doc, observer, told } = watched();
    const before = { hub: observer.elementVersion("hub"), ids: observer.idsVersion, order: observer.orderVersion, ca: observer.portsVersion("ca") };
    change(doc, observer);
    expect([...new Set(told)].sort()).toEqual([...expected].sort());
    // The counts the views read change with what they were told.
    expect(observer.elementVersion("hub") !== before.hub).toBe(told.includes("hub"));
    expect(observer.portsVersion("ca") !== before.ca).toBe(told.includes("route ca"));
    expect(observer.idsVersion !== before.ids).toBe(told.includes("ids"));
    expect(observer.orderVersion !== before.order).toBe(told.includes("order"));
    observer.destroy();
  });

  it("tells a gliding element on every step of its glide, and stops telling a listener that left", () => {
    vi.useFakeTimers();
    try {
      vi.advanceTimersByTime(1000);
      const { observer, fromThere } = pair();
      const id = observer.all().find((el) => el.type === "shape")!.id;
      let told = 0;
      const off = observer.subscribeElement(id, () => told++);
      fromThere((doc) => moveCanvasElements(doc, [id], 100, 0));
      expect(told).toBe(1);
      vi.advanceTimersByTime(GLIDE_MS + 100);
      expect(told).toBeGreaterThan(3);
      off();
      const now = told;
      fromThere((doc) => moveCanvasElements(doc, [id], 100, 0));
      expect(told).toBe(now);
      observer.destroy();
    } finally {
      vi.useRealTimers();
    }
  });
});
