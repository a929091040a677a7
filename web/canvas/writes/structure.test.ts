import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, fragmentToTree, paragraph, writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { getCanvasElement, readCanvasElements } from "../parse";
import { snapshotCanvasElements } from "../snapshot";
import { canvasDoc, fields } from "../testing/builder";
import { deleteCanvasElements } from "./delete";
import { duplicateCanvasElements } from "./duplicate";
import { embedFramesInPage } from "./embed";
import { movePageNote, notesShownInPage, setNoteShownInPage } from "./pageNotes";
import { bringForward, bringToFront, sendBackward, sendToBack } from "./zorder";

const text = (t: string): JsonNode => ({ type: "text", text: t });
const writeNote = (doc: Y.Doc, id: string, words: string[]) =>
  writeTreeToFragment(doc.getXmlFragment(`note:${id}`), docFromBlocks(words.map((w) => blockContainer(paragraph([text(w)])))));
const blockIds = (tree: JsonNode): string[] => {
  const out: string[] = [];
  const walk = (n: JsonNode) => {
    if (n.type === "blockContainer") out.push(n.attrs!.id as string);
    n.content?.forEach(walk);
  };
  walk(tree);
  return out;
};

describe("deleting", () => {
  it("leaves attached connectors ending in mid-air where they met the element", () => {
    const doc = canvasDoc({
      a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100 }),
      b: fields("shape", "b", { x: 300, y: 0, w: 100, h: 100 }),
      c: fields("connector", "c", { from: { id: "a" }, to: { id: "b" } }),
      n: fields("note", "n"),
    });
    writeNote(doc, "n", ["gone"]);
    expect(deleteCanvasElements(doc, ["b", "n", "page", "nothing"]).sort()).toEqual(["b", "n"]);
    expect(getCanvasElement(doc, "c")).toMatchObject({ from: { id: "a" }, to: { x: 300, y: 50 }, x: 100, y: 50, w: 200 });
    expect(doc.getXmlFragment("note:n").length).toBe(0);
    expect(getCanvasElement(doc, "n")).toBeUndefined();
  });

  it("never deletes the page note", () => {
    const doc = canvasDoc({ page: fields("note", "page") });
    expect(deleteCanvasElements(doc, ["page"])).toEqual([]);
    expect(getCanvasElement(doc, "page")).toBeDefined();
  });
});

describe("duplicating", () => {
  const framed = () => {
    const doc = canvasDoc({
      f: fields("frame", "f", { x: 0, y: 0, w: 500, h: 300, title: "Plan" }),
      n1: fields("note", "n1", { x: 10, y: 10, w: 240, h: 100, showInPage: true, pageOrder: "a1" }),
      n2: fields("note", "n2", { x: 10, y: 150, w: 240, h: 100 }),
      c: fields("connector", "c", { from: { id: "n1" }, to: { id: "n2" }, x: 100, y: 110, w: 0, h: 40 }),
      outside: fields("shape", "outside", { x: 900, y: 0 }),
      page: fields("note", "page", { x: 20, y: 20, w: 240, h: 50 }),
    });
    writeNote(doc, "n1", ["one", "two"]);
    return doc;
  };

  it("copies a frame with its notes, their blocks under new ids and the connector joining the copies", () => {
    const doc = framed();
    const ids = duplicateCanvasElements(doc, ["f"], "me");
    const copies = ids.map((id) => getCanvasElement(doc, id)!);
    expect(copies.map((e) => e.type)).toEqual(["frame", "note", "note", "connector"]);
    const [f2, n1b, n2b, c2] = copies;
    expect(f2).toMatchObject({ x: 24, y: 24, title: "Plan", createdBy: "me" });
    expect(n1b).toMatchObject({ field: `note:${n1b.id}`, showInPage: false, x: 34, y: 34 });
    expect(n1b).not.toHaveProperty("pageOrder");
    expect(c2).toMatchObject({ from: { id: n1b.id }, to: { id: n2b.id } });
    const original = fragmentToTree(doc.getXmlFragment("note:n1"));
    const copy = fragmentToTree(doc.getXmlFragment(`note:${n1b.id}`));
    expect(JSON.stringify(copy)).toContain("two");
    expect(blockIds(copy)).toHaveLength(2);
    expect(blockIds(copy).some((id) => blockIds(original).includes(id))).toBe(false);
    // Copies lie above everything and the page note is never copied.
    const order = readCanvasElements(doc).map((e) => e.id);
    expect(order.slice(-3)).toEqual([n1b.id, n2b.id, c2.id]);
    expect(readCanvasElements(doc).filter((e) => e.type === "note")).toHaveLength(5);
  });

  it("keeps a lone connector copy attached to the same elements, moving free ends and dropping a half-free route", () => {
    const doc = framed();
    const [c2] = duplicateCanvasElements(doc, ["c"], "me", { x: 5, y: 5 });
    expect(getCanvasElement(doc, c2)).toMatchObject({ from: { id: "n1" }, to: { id: "n2" } });
    const half = canvasDoc({
      a: fields("shape", "a"),
      h: fields("connector", "h", { from: { id: "a" }, to: { x: 500, y: 0 }, mode: "elbow", route: { lanes: [{ d: "v", at: 1 }] } }),
    });
    const [h2] = duplicateCanvasElements(half, ["h"], "me");
    expect(getCanvasElement(half, h2)).toMatchObject({ to: { x: 524, y: 24 } });
    expect((half.getMap("surface").get(h2) as Y.Map<unknown>).has("route")).toBe(false);
  });

  it("does nothing for the page note alone", () => {
    const doc = framed();
    expect(duplicateCanvasElements(doc, ["page"], "me")).toEqual([]);
  });
});

describe("order changes", () => {
  const stack = () =>
    canvasDoc({
      s1: fields("shape", "s1", { z: "a1" }),
      s2: fields("shape", "s2", { z: "a2" }),
      s3: fields("shape", "s3", { z: "a3" }),
      s4: fields("shape", "s4", { z: "a4" }),
      s5: fields("shape", "s5", { z: "a5" }),
      f1: fields("frame", "f1", { z: "a1" }),
    });
  const order = (doc: Y.Doc) => readCanvasElements(doc).map((e) => e.id);
  const keys = (doc: Y.Doc) => Object.fromEntries(readCanvasElements(doc).map((e) => [e.id, e.z]));

  it.each<[string, (d: Y.Doc, ids: string[]) => string[], string[], string[]]>([
    ["to the front", bringToFront, ["s1", "s3"], ["f1", "s2", "s4", "s5", "s1", "s3"]],
    ["to the back", sendToBack, ["s3", "s5"], ["f1", "s3", "s5", "s1", "s2", "s4"]],
    ["forward", bringForward, ["s1", "s4"], ["f1", "s2", "s1", "s3", "s5", "s4"]],
    ["backward", sendBackward, ["s2", "s5"], ["f1", "s2", "s1", "s3", "s5", "s4"]],
  ])("moves %s and gives new keys only to the moved", (_n, fn, ids, expected) => {
    const doc = stack();
    const before = keys(doc);
    const changed = fn(doc, ids);
    expect(order(doc)).toEqual(expected);
    const after = keys(doc);
    for (const id of Object.keys(before)) if (!changed.includes(id)) expect(after[id]).toBe(before[id]);
    expect(changed.every((id) => ids.includes(id))).toBe(true);
  });

  it("writes nothing when the order stays", () => {
    const doc = stack();
    expect(bringToFront(doc, ["s5"])).toEqual([]);
    expect(sendToBack(doc, ["f1"])).toEqual([]);
  });
});

describe("notes in the page", () => {
  it("shows notes after the last page order, moves them and takes them out", () => {
    const doc = canvasDoc({ a: fields("note", "a"), b: fields("note", "b"), c: fields("note", "c"), page: fields("note", "page") });
    expect(setNoteShownInPage(doc, "page", true)).toBe(false);
    for (const id of ["b", "a", "c"]) setNoteShownInPage(doc, id, true);
    const shown = () => notesShownInPage(readCanvasElements(doc)).map((n) => n.id);
    expect(shown()).toEqual(["b", "a", "c"]);
    expect(movePageNote(doc, "c", "up")).toBe(true);
    expect(shown()).toEqual(["b", "c", "a"]);
    expect(movePageNote(doc, "b", "up")).toBe(false);
    expect(movePageNote(doc, "b", "down")).toBe(true);
    expect(shown()).toEqual(["c", "b", "a"]);
    setNoteShownInPage(doc, "b", false);
    expect(shown()).toEqual(["c", "a"]);
    expect((doc.getMap("surface").get("b") as Y.Map<unknown>).has("pageOrder")).toBe(false);
  });
});

describe("frames in the page body", () => {
  const page = () => {
    const doc = canvasDoc({ f1: fields("frame", "f1", { title: "One" }), f2: fields("frame", "f2", { title: "Two" }), s: fields("shape", "s") });
    writeTreeToFragment(
      doc.getXmlFragment("content"),
      docFromBlocks([blockContainer(paragraph([text("first")]), [], { id: "B1" }), blockContainer(paragraph([text("last")]), [], { id: "B2" })]),
    );
    return doc;
  };
  const types = (doc: Y.Doc) =>
    (fragmentToTree(doc.getXmlFragment("content")).content![0].content ?? []).map((c) => {
      const block = c.content![0];
      return block.type === "canvasFrame" ? `frame:${block.attrs!.frameId}:${block.attrs!.caption}` : (c.attrs!.id as string);
    });

  it.each<[string | undefined, string[]]>([
    [undefined, ["B1", "B2", "frame:f1:", "frame:f2:"]],
    ["start", ["frame:f1:", "frame:f2:", "B1", "B2"]],
    ["B1", ["B1", "frame:f1:", "frame:f2:", "B2"]],
  ])("inserts frame blocks after %s", (after, expected) => {
    const doc = page();
    const ids = embedFramesInPage(doc, ["f1", "s", "f2"], "P1", after ? { after } : {});
    expect(ids).toHaveLength(2);
    expect(types(doc)).toEqual(expected);
  });

  it("carries the title and caption and does nothing for a missing block", () => {
    const doc = page();
    expect(embedFramesInPage(doc, ["f1"], "P1", { after: "nope" })).toEqual([]);
    const [id] = embedFramesInPage(doc, ["f2"], "P1", { caption: "see" });
    const blocks = fragmentToTree(doc.getXmlFragment("content")).content![0].content!;
    const made = blocks.find((c) => c.attrs!.id === id)!;
    expect(made.content![0].attrs).toMatchObject({ frameId: "f2", pageId: "P1", title: "Two", caption: "see" });
  });
});

describe("snapshots", () => {
  it("copies fields as plain values and a note's blocks, null for a missing id", () => {
    const doc = canvasDoc({ t: fields("text", "t", { text: "hi" }), n: fields("note", "n"), e: fields("note", "e") });
    writeNote(doc, "n", ["body"]);
    const [t, n, e, none] = snapshotCanvasElements(doc, ["t", "n", "e", "zz"]);
    expect(t!.fields.text).toBe("hi");
    expect(t!.blocks).toBeNull();
    expect(JSON.stringify(n!.blocks)).toContain("body");
    expect(e!.blocks).toBeNull();
    expect(none).toBeNull();
  });
});
