import { expect, test } from "vitest";
import { EditorState } from "@tiptap/pm/state";
import { fixTables } from "@tiptap/pm/tables";
import { blockContainer, docFromBlocks, pageSchema, type JsonNode } from "@/content/blocks";
import { installFastFragments } from "../fastFragments";
import { changedTableNeedsRepair } from "./changedTables";

const cell = (text: string): JsonNode => ({ type: "tableCell", content: [{ type: "text", text }] });
const row = (cells: string[]): JsonNode => ({ type: "tableRow", content: cells.map(cell) });
const table = (rows: string[][]): JsonNode => ({ type: "table", content: rows.map(row) });
const para = (text: string): JsonNode => ({ type: "paragraph", content: [{ type: "text", text }] });

/** A long page: paragraphs, a sound table at block 150, a table with a missing cell at block 10. */
function page() {
  const blocks = Array.from({ length: 300 }, (_, i) =>
    blockContainer(i === 150 ? table([["a", "b"], ["c", "d"]]) : i === 10 ? table([["a", "b"], ["c"]]) : para(`block ${i}`), [], { id: `b${i}` }),
  );
  return EditorState.create({ schema: pageSchema(), doc: pageSchema().nodeFromJSON(docFromBlocks(blocks)) });
}

/** The position inside block `index`'s content (its first text or cell). */
function posIn(state: EditorState, index: number): number {
  let pos = 1;
  for (let i = 0; i < index; i++) pos += state.doc.firstChild!.child(i).nodeSize;
  return pos + 2;
}

test("only the tables a change reaches are checked, and a broken one among them sends the change to the library's repair", () => {
  installFastFragments();
  const before = page();
  // Text typed far from any table: nothing to repair, as the library finds.
  const typed = before.apply(before.tr.insertText("x", posIn(before, 200) + 3));
  expect(changedTableNeedsRepair(before.doc, typed.doc)).toBe(false);
  expect(fixTables(typed, before)).toBeUndefined();
  // A cell removed from the sound table: the library repairs it.
  const tablePos = posIn(before, 150) - 1;
  const rowPos = tablePos + 1;
  const firstRow = before.doc.nodeAt(rowPos)!;
  const cellPos = rowPos + 1 + firstRow.child(0).nodeSize;
  const broken = before.apply(before.tr.delete(cellPos, cellPos + firstRow.child(1).nodeSize));
  expect(changedTableNeedsRepair(before.doc, broken.doc)).toBe(true);
  expect(fixTables(broken, before)).toBeDefined();
  // Text typed inside the sound table: checked, and sound.
  const inCell = before.apply(before.tr.insertText("y", rowPos + 3));
  expect(changedTableNeedsRepair(before.doc, inCell.doc)).toBe(false);
  // Blocks inserted next to the broken table reach it only when it changes (the document before is taken as sound, as the library does).
  const inserted = before.apply(before.tr.insert(posIn(before, 11) - 2, pageSchema().nodeFromJSON(blockContainer(para("new"), [], { id: "n" }))));
  expect(changedTableNeedsRepair(before.doc, inserted.doc)).toBe(false);
  // A new broken table pasted among the blocks is reached.
  const pasted = before.apply(before.tr.insert(posIn(before, 100) - 2, pageSchema().nodeFromJSON(blockContainer(table([["p", "q"], ["r"]]), [], { id: "t" }))));
  expect(changedTableNeedsRepair(before.doc, pasted.doc)).toBe(true);
});
