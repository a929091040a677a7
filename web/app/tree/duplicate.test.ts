import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { appendBlocks, blockContainer, paragraph, yDocToTree } from "@/content/blocks";
import { createNode } from "@/content/index-doc";
import { insertCanvasElements, readCanvasElements } from "@/canvas";
import type { JsonNode } from "@/content/blocks/types";
import { fixture } from "./test-fixture";

/** Every block id in a fragment's tree. */
function blockIds(doc: Y.Doc, field = "content"): string[] {
  const out: string[] = [];
  const walk = (n: JsonNode) => {
    if (n.type === "blockContainer") out.push(String(n.attrs?.id));
    n.content?.forEach(walk);
  };
  walk(yDocToTree(doc, field));
  return out;
}

function frameBlocks(doc: Y.Doc): { frameId: unknown; pageId: unknown }[] {
  const out: { frameId: unknown; pageId: unknown }[] = [];
  const walk = (n: JsonNode) => {
    if (n.type === "canvasFrame") out.push({ frameId: n.attrs?.frameId, pageId: n.attrs?.pageId });
    n.content?.forEach(walk);
  };
  walk(yDocToTree(doc));
  return out;
}

describe("duplicate", () => {
  it("copies body, canvas and notes under new ids, with connectors, notes and frame blocks following", async () => {
    const f = fixture({ fill: (d) => createNode(d, { id: "src", title: "Board" }) });
    const src = f.page("src");
    const [a, b, frame, note] = insertCanvasElements(
      src,
      [
        { type: "shape", x: 0, y: 0, w: 100, h: 60 },
        { type: "shape", x: 300, y: 0, w: 100, h: 60 },
        { type: "frame", x: -20, y: -60, w: 500, h: 200, title: "Area" },
        { type: "note", x: 0, y: 200, w: 240, h: 80 },
      ],
      "u1",
    );
    insertCanvasElements(src, [{ type: "connector", from: { id: a, side: "right" }, to: { id: b }, x: 0, y: 0, w: 0, h: 0 }], "u1");
    appendBlocks(src, [blockContainer(paragraph([{ type: "text", text: "in the note" }]))], undefined, `note:${note}`);
    appendBlocks(src, [
      blockContainer(paragraph([{ type: "text", text: "body" }])),
      blockContainer({ type: "canvasFrame", attrs: { frameId: frame, pageId: "src", title: "Area", caption: "" } }),
    ]);

    const copy = (await f.actions.duplicate("src"))!;
    const dst = f.page(copy.id);
    const before = readCanvasElements(src);
    const after = readCanvasElements(dst);
    expect(after.map((e) => e.type).sort()).toEqual(before.map((e) => e.type).sort());
    const srcIds = new Set([...before.map((e) => e.id), ...blockIds(src), ...blockIds(src, `note:${note}`)]);
    const copyNote = after.find((e) => e.type === "note")!;
    const copyIds = [...after.map((e) => e.id), ...blockIds(dst), ...blockIds(dst, `note:${copyNote.id}`)];
    expect(copyIds.filter((id) => srcIds.has(id))).toEqual([]);

    const shapes = new Set(after.filter((e) => e.type === "shape").map((e) => e.id));
    const connector = after.find((e) => e.type === "connector")!;
    if (connector.type !== "connector") throw new Error("no connector");
    expect([connector.from, connector.to].map((end) => ("id" in end ? shapes.has(end.id) : false))).toEqual([true, true]);
    expect(copyNote.type === "note" && copyNote.field).toBe(`note:${copyNote.id}`);
    expect(blockIds(dst, `note:${copyNote.id}`)).toHaveLength(1);
    const copyFrame = after.find((e) => e.type === "frame")!;
    expect(frameBlocks(dst)).toEqual([{ frameId: copyFrame.id, pageId: copy.id }]);
  });
});
