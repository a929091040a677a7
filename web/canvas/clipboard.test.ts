import { describe, expect, it } from "vitest";
import { blockContainer, docFromBlocks, fragmentToStoredTree, fragmentToTree, paragraph, writeTreeToFragment } from "@/content/blocks";
import { getCanvasElement, readCanvasElements } from "./parse";
import { canvasDoc, fields } from "./testing/builder";
import { CANVAS_MIME, canvasPlainText, parseCanvasClipboard, pasteCanvasPayload, serializeCanvasSelection } from "./clipboard";
import { isAttached, type ConnectorElement } from "./types";

const board = () => {
  const doc = canvasDoc({
    a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100, label: "A" }),
    b: fields("shape", "b", { x: 300, y: 0, w: 100, h: 100, label: "B" }),
    c: fields("connector", "c", { from: { id: "a", side: "right" }, to: { id: "b", side: "left" }, label: "go" }),
    n: fields("note", "n", { x: 0, y: 200, w: 240 }),
  });
  writeTreeToFragment(doc.getXmlFragment("note:n"), docFromBlocks([blockContainer(paragraph([{ type: "text", text: "hello" }]))]));
  return doc;
};

describe("canvas clipboard", () => {
  it("round-trips a selection under new ids, moved to the point, with the note's blocks", () => {
    const doc = board();
    const payload = parseCanvasClipboard(JSON.stringify(serializeCanvasSelection(doc, ["a", "b", "c", "n"])))!;
    expect(canvasPlainText(payload)).toBe("A\n\nB\n\ngo\n\nhello");
    const ids = pasteCanvasPayload(doc, payload, { x: 1000, y: 1000 }, "u");
    expect(ids).toHaveLength(4);
    const pasted = ids.map((id) => getCanvasElement(doc, id)!);
    const a2 = pasted.find((e) => e.type === "shape" && e.label === "A")!;
    expect([a2.x, a2.y]).toEqual([1000, 1000]);
    const c2 = pasted.find((e) => e.type === "connector") as ConnectorElement;
    expect(ids).toContain(isAttached(c2.from) ? c2.from.id : null);
    const n2 = pasted.find((e) => e.type === "note")!;
    expect(n2.type === "note" && n2.field).toBe(`note:${n2.id}`);
    expect(JSON.stringify(fragmentToTree(doc.getXmlFragment(`note:${n2.id}`)))).toContain("hello");
  });

  it("leaves a connector whose other end was not copied in mid-air at the same relative place", () => {
    const doc = board();
    const payload = serializeCanvasSelection(doc, ["a", "c"]);
    const c = payload.elements.find((e) => e.type === "connector") as ConnectorElement;
    expect(isAttached(c.to)).toBe(false);
    const ids = pasteCanvasPayload(doc, parseCanvasClipboard(JSON.stringify(payload))!, { x: 10, y: 20 }, "u");
    const c2 = ids.map((id) => getCanvasElement(doc, id)!).find((e) => e.type === "connector") as ConnectorElement;
    expect(c2.to).toEqual({ x: (c.to as { x: number }).x + 10, y: (c.to as { y: number }).y + 20 });
  });

  it.each([
    ["another version", JSON.stringify({ version: 2, elements: [] })],
    ["not JSON", "hello"],
    ["no element list", JSON.stringify({ version: 1 })],
  ])("reads %s as no payload", (_, text) => {
    expect(parseCanvasClipboard(text)).toBeUndefined();
  });

  it("skips invalid entries and gives a note with blocks the schema refuses an empty body", () => {
    const doc = canvasDoc({});
    const text = JSON.stringify({
      version: 1,
      elements: [{ id: "x", type: "shape", x: "no" }, { ...fields("note", "n", { x: 0, y: 0 }), id: "n" }],
      notes: { n: { type: "doc", content: [{ type: "script", text: "alert(1)" }] } },
    });
    const payload = parseCanvasClipboard(text)!;
    expect(payload.elements.map((e) => e.id)).toEqual(["n"]);
    const [id] = pasteCanvasPayload(doc, payload, { x: 0, y: 0 }, "u");
    expect(readCanvasElements(doc).map((e) => e.id)).toEqual([id]);
    expect(doc.getXmlFragment(`note:${id}`).length).toBe(0);
  });

  it("copies and pastes a large selection of notes, shapes and connectors whole", () => {
    // 1,500 notes, each with its own text, 500 shapes and a connector from each shape to a note. Reading
    // every note through its own copy of the page took minutes here.
    const stored: Record<string, ReturnType<typeof fields>> = {};
    for (let i = 0; i < 1500; i++) stored[`n${i}`] = fields("note", `n${i}`, { x: (i % 50) * 300, y: Math.floor(i / 50) * 200, w: 240 });
    for (let i = 0; i < 500; i++) {
      stored[`s${i}`] = fields("shape", `s${i}`, { x: i * 300, y: 9000, w: 100, h: 100, label: `S${i}` });
      stored[`c${i}`] = fields("connector", `c${i}`, { from: { id: `s${i}` }, to: { id: `n${i}` } });
    }
    const doc = canvasDoc(stored);
    for (let i = 0; i < 1500; i++)
      writeTreeToFragment(doc.getXmlFragment(`note:n${i}`), docFromBlocks([blockContainer(paragraph([{ type: "text", text: `note ${i}` }]))]));
    const ids = Object.keys(stored);
    const payload = parseCanvasClipboard(JSON.stringify(serializeCanvasSelection(doc, ids)))!;
    expect(payload.elements).toHaveLength(2500);
    expect(Object.keys(payload.notes)).toHaveLength(1500);
    expect(canvasPlainText(payload).split("\n\n").filter((t) => t.startsWith("note "))).toHaveLength(1500);

    const pasted = pasteCanvasPayload(doc, payload, { x: 0, y: 20000 }, "u");
    expect(pasted).toHaveLength(2500);
    const fresh = new Set(pasted);
    const els = pasted.map((id) => getCanvasElement(doc, id)!);
    const connectors = els.filter((e): e is ConnectorElement => e.type === "connector");
    expect(connectors.every((c) => isAttached(c.from) && fresh.has(c.from.id) && isAttached(c.to) && fresh.has(c.to.id))).toBe(true);
    const texts = new Set(els.filter((e) => e.type === "note").map((n) => JSON.stringify(fragmentToStoredTree(doc.getXmlFragment(`note:${n.id}`))).match(/note \d+/)?.[0]));
    expect(texts.size).toBe(1500);
  }, 60_000);
});
