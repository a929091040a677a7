import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { treeToYDoc, yDocToTree } from "@/content/blocks/ydoc";
import { blockTexts } from "@/content/blocks/blockText";
import { blockOf, forEachContainer, containerId } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";
import { block, c, cell, doc, p, row, table, txt } from "@/content/blocks/testTrees";
import { applyBlockOps } from "./apply";
import { BlockEditError } from "./types";

const ID = (s: string) => s.padEnd(21, "x");
const A = ID("a");
const B = ID("b");
const TODO = ID("todo");
const CODE = ID("code");
const DB = ID("db");
const COLS = ID("cols");
const COL1 = ID("col1");
const COL2 = ID("col2");
const IN1 = ID("in1");
const IN2 = ID("in2");
const TBL = ID("tbl");

function sample(): Y.Doc {
  return treeToYDoc(
    doc(
      c(p(txt("alpha")), [], A),
      c(p(txt("beta")), [c(block("checkListItem", { checked: false }, [txt("task")]), [], TODO)], B),
      c(block("codeBlock", { language: "ts" }, [txt("x")]), [], CODE),
      c(block("database", { databaseId: "D1" }), [], DB),
      c(block("columnList"), [c(block("column"), [c(p(txt("left")), [], IN1)], COL1), c(block("column"), [c(p(txt("right")), [], IN2)], COL2)], COLS),
      c(table([row(cell([txt("a")], { colspan: 2 })), row(cell([txt("b")]), cell([txt("c")]))]), [], TBL),
    ),
  );
}

const texts = (d: Y.Doc) => blockTexts(yDocToTree(d)).map((t) => t.text);

function types(d: Y.Doc): string[] {
  const out: string[] = [];
  forEachContainer(yDocToTree(d), (ct) => out.push(blockOf(ct)!.type));
  return out;
}

function refused(ops: unknown, opts = {}): BlockEditError {
  const d = sample();
  const before = Y.encodeStateVector(d);
  try {
    applyBlockOps(d, ops, opts);
  } catch (err) {
    expect(Y.encodeStateVector(d)).toEqual(before);
    return err as BlockEditError;
  }
  throw new Error("expected a refusal");
}

describe("applyBlockOps validation", () => {
  it.each<[string, unknown, string, string]>([
    ["empty list", [], "INVALID_INPUT", "ops must be a non-empty list"],
    ["not a list", { insert: "x" }, "INVALID_INPUT", "ops must be a non-empty list"],
    ["too many", Array.from({ length: 101 }, () => ({ delete: A })), "INVALID_INPUT", "At most 100 ops per call"],
    ["not a record", [null], "INVALID_INPUT", "Op 1 must be an object"],
    ["unknown op", [{ move: A }], "INVALID_INPUT", "Op 1: unknown op (use insert, frameBlock, databaseBlock, replace, delete, check or setText)"],
    ["missing id", [{ delete: ID("zzz") }], "NOT_FOUND", `Op 1: block not found: ${ID("zzz")}`],
    ["removed earlier", [{ delete: B }, { insert: "x", after: TODO }], "INVALID_INPUT", `Op 2: block ${TODO} was removed by an earlier op`],
    ["insert shape", [{ insert: "x" }], "INVALID_INPUT", "Op 1: insert needs Markdown text and after"],
    ["insert blank", [{ insert: "  ", after: "end" }], "INVALID_INPUT", "Op 1: the Markdown has no content to insert"],
    [
      "insert after column",
      [{ insert: "x", after: COL1 }],
      "INVALID_INPUT",
      `Op 1: block ${COL1} is a column; insert after a block inside it to add to the column. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    [
      "database into column",
      [{ databaseBlock: { databaseId: "D2" }, after: IN1 }],
      "INVALID_INPUT",
      `Op 1: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout (block ${COLS}) instead.`,
    ],
    ["frame without page", [{ frameBlock: { frameId: "F" }, after: "end" }], "INVALID_INPUT", "Op 1: frameBlock needs a pageId"],
    ["frame caption", [{ frameBlock: { frameId: "F", caption: 3 }, after: "end" }], "INVALID_INPUT", "Op 1: frameBlock caption must be text"],
    ["database shape", [{ databaseBlock: { databaseId: "" }, after: "end" }], "INVALID_INPUT", "Op 1: databaseBlock needs a databaseId and after"],
    [
      "replace column",
      [{ replace: COL2, markdown: "x" }],
      "INVALID_INPUT",
      `Op 1: block ${COL2} is a column; it can't be replaced on its own. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    ["replace blank", [{ replace: A, markdown: "" }], "INVALID_INPUT", "Op 1: the Markdown has no content; use delete to remove a block"],
    [
      "delete structured",
      [{ delete: DB }],
      "CONFIRM_REQUIRED",
      "Op 1: Deleting a block that holds a structured block (database) removes it for good. Ask the user, then repeat with confirm: true.",
    ],
    [
      "replace merged table",
      [{ replace: TBL, markdown: "x" }],
      "CONFIRM_REQUIRED",
      "Op 1: Markdown can't keep this table's merged cells; replacing it would lose them. Ask the user, then repeat with confirm: true.",
    ],
    ["check shape", [{ check: TODO, checked: "yes" }], "INVALID_INPUT", "Op 1: check needs a block ID and checked"],
    ["check paragraph", [{ check: A, checked: true }], "INVALID_INPUT", `Op 1: block ${A} is a paragraph, not a to-do`],
    [
      "check layout",
      [{ check: COLS, checked: true }],
      "INVALID_INPUT",
      `Op 1: block ${COLS} is a column layout; it is not a to-do. Target a block inside one of its columns.`,
    ],
    ["setText code", [{ setText: CODE, markdown: "y" }], "INVALID_INPUT", `Op 1: block ${CODE} is a codeBlock, which has no inline text to set`],
    ["setText several", [{ setText: A, markdown: "one\n\ntwo" }], "INVALID_INPUT", "Op 1: setText takes the text of one block, not several; use replace"],
    ["setText not inline", [{ setText: A, markdown: "```\nx\n```" }], "INVALID_INPUT", "Op 1: setText takes inline Markdown (text, bold, links), not a codeBlock; use replace"],
    ["later op fails", [{ insert: "ok", after: "end" }, { check: A, checked: true }], "INVALID_INPUT", `Op 2: block ${A} is a paragraph, not a to-do`],
  ])("%s", (_name, ops, code, message) => {
    const err = refused(ops);
    expect(err).toBeInstanceOf(BlockEditError);
    expect(err.message).toBe(message);
    expect(err.code).toBe(code);
  });
});

describe("applyBlockOps", () => {
  it("applies a list in one transaction with the given origin and reports new ids", () => {
    const d = sample();
    const origins: unknown[] = [];
    d.on("afterTransaction", (tr: Y.Transaction) => {
      if (tr.changed.size > 0) origins.push(tr.origin);
    });
    const result = applyBlockOps(
      d,
      [
        { insert: "## New\n\n- one", after: A },
        { setText: A, markdown: "**bold** text" },
        { check: TODO, checked: true },
        { delete: DB },
        { replace: CODE, markdown: "replaced" },
        { frameBlock: { frameId: "F1" }, after: "end" },
      ],
      { origin: "ai", confirm: true, pageId: "PAGE", frameTitles: { F1: "Board" } },
    );
    expect(origins).toEqual(["ai"]);
    expect(result.applied).toBe(6);
    expect(result.newBlockIds.map((ids) => ids.length)).toEqual([2, 0, 0, 0, 1, 1]);
    const tree = yDocToTree(d);
    const ids: string[] = [];
    forEachContainer(tree, (ct) => ids.push(containerId(ct)!));
    for (const id of result.newBlockIds.flat()) expect(ids).toContain(id);
    expect(texts(d).slice(0, 5)).toEqual(["bold text", "New", "one", "beta", "task"]);
    expect(types(d)).not.toContain("database");
    expect(types(d)).not.toContain("codeBlock");
    let checked: unknown;
    let frame: JsonNode | undefined;
    forEachContainer(tree, (ct) => {
      if (containerId(ct) === TODO) checked = blockOf(ct)!.attrs!.checked;
      if (blockOf(ct)!.type === "canvasFrame") frame = blockOf(ct);
    });
    expect(checked).toBe(true);
    expect(frame!.attrs).toMatchObject({ frameId: "F1", pageId: "PAGE", title: "Board", caption: "" });
    const bold = (blockOf((tree.content![0].content![0]))!.content ?? [])[0];
    expect(bold).toMatchObject({ text: "bold", marks: [{ type: "bold" }] });
  });

  it("replaces an unreferenced lone empty paragraph at the end, and keeps a referenced one", () => {
    const fresh = new Y.Doc();
    applyBlockOps(fresh, [{ insert: "hello", after: "end" }]);
    expect(types(fresh)).toEqual(["paragraph"]);
    expect(texts(fresh)).toEqual(["hello"]);

    const kept = treeToYDoc(doc(c(p(), [], A)));
    applyBlockOps(kept, [{ insert: "hello", after: A }]);
    expect(types(kept)).toEqual(["paragraph", "paragraph"]);
    expect(texts(kept)).toEqual(["hello"]);
  });

  it("succeeds with confirm for a merged table", () => {
    const d = sample();
    applyBlockOps(d, [{ replace: TBL, markdown: "plain" }], { confirm: true });
    expect(types(d)).not.toContain("table");
    expect(texts(d)).toContain("plain");
  });

  it("tidies the column layout when its blocks are deleted", () => {
    const d = sample();
    applyBlockOps(d, [{ delete: IN1 }]);
    expect(types(d).filter((t) => t === "column")).toHaveLength(1);
    expect(types(d)).toContain("columnList");
    applyBlockOps(d, [{ delete: IN2 }]);
    expect(types(d)).not.toContain("column");
    expect(types(d)).not.toContain("columnList");
  });

  it("refills a page whose last block is deleted, and removes an emptied child group", () => {
    const d = treeToYDoc(doc(c(p(txt("x")), [c(p(txt("child")), [], B)], A)));
    applyBlockOps(d, [{ delete: B }]);
    expect(yDocToTree(d).content![0].content![0].content).toHaveLength(1);
    applyBlockOps(d, [{ delete: A }]);
    expect(types(d)).toEqual(["paragraph"]);
    expect(texts(d)).toEqual([]);
  });

  it("clears text with blank setText and inserts at the start", () => {
    const d = sample();
    const { newBlockIds } = applyBlockOps(d, [{ setText: A, markdown: "" }, { insert: "first", after: "start" }]);
    expect(texts(d)[0]).toBe("first");
    expect(types(d)[1]).toBe("paragraph");
    expect(texts(d)[1]).toBe("beta");
    expect(newBlockIds[1]).toHaveLength(1);
  });
});
