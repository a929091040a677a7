import { expect, test } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph, writeTreeToFragment } from "@/content/blocks";
import { canvasLinkRows, canvasTextRows } from "./search-rows";
import { insertCanvasElements } from "./writes/insert";
import { ensurePageNote } from "./writes/insert";

test("search and link rows: one per note block and per element text, every note read from one copy, the page left untouched", () => {
  const doc = new Y.Doc();
  ensurePageNote(doc, "u");
  const [a, b, broken, shape] = insertCanvasElements(
    doc,
    [
      { type: "note", x: 0, y: 0, w: 200 },
      { type: "note", x: 300, y: 0, w: 200 },
      { type: "note", x: 600, y: 0, w: 200 },
      { type: "shape", x: 0, y: 300, w: 100, h: 60, label: "Decision" },
    ],
    "u",
  );
  const write = (id: string, blocks: ReturnType<typeof blockContainer>[]) => writeTreeToFragment(doc.getXmlFragment(`note:${id}`), docFromBlocks(blocks));
  write(a, [blockContainer(paragraph([{ type: "text", text: "alpha" }]), [], { id: "b1" }), blockContainer(paragraph([{ type: "text", text: "beta" }]), [], { id: "b2" })]);
  write(b, [blockContainer({ type: "pageLink", attrs: { pageId: "target" } }, [], { id: "b3" })]);
  // A note holding what no schema reads gives no rows, and the others still do.
  doc.getXmlFragment(`note:${broken}`).insert(0, [new Y.XmlText("loose text")]);
  let writes = 0;
  doc.on("update", () => writes++);

  const rows = canvasTextRows(doc, { pageTitle: (id) => (id === "target" ? "Target page" : undefined) });
  expect(rows).toEqual(
    expect.arrayContaining([
      { kind: "note", elementId: a, blockId: "b1", text: "alpha" },
      { kind: "note", elementId: a, blockId: "b2", text: "beta" },
      { kind: "note", elementId: b, blockId: "b3", text: "Target page" },
      { kind: "text", elementId: shape, blockId: null, text: "Decision" },
    ]),
  );
  expect(rows.filter((r) => r.elementId === broken)).toEqual([]);
  const links = canvasLinkRows(doc, { sourcePageId: "p", workspaceId: "w", hasJournal: () => false });
  expect(links.map((l) => [l.target, l.blockId])).toEqual([["target", `canvas:${b}:b3`]]);
  expect(writes).toBe(0);
});
