// Checks an operation list against the page's current tree and turns it into
// a plan of edits. Nothing is written here, so a refused list changes nothing.
import { checkPageDoc } from "@/content/blocks/check";
import { readColumnColors } from "@/content/blocks/columnColors";
import { TEXT_BLOCK_TYPES } from "@/content/blocks/schema";
import { blockOf, childrenOf, containerId } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";
import { blockContainer } from "@/content/blocks/builders";
import { markdownToDoc } from "@/content/markdown";
import { withFreshIds } from "./fresh-ids";
import { idsBelow, indexTree, selfAndDescendants, type BlockPlace } from "./tree-index";
import { BlockEditError, MAX_BLOCK_OPS, STRUCTURED_BLOCK_TYPES, type BlockOpsOptions } from "./types";

export type InsertAt = "start" | "end" | { after: string };

export type PlanStep =
  | { kind: "insert"; at: InsertAt; blocks: JsonNode[] }
  | { kind: "replace"; id: string; blocks: JsonNode[] }
  | { kind: "delete"; id: string }
  | { kind: "check"; id: string; checked: boolean }
  | { kind: "setText"; id: string; inline: JsonNode[] };

export interface Plan {
  steps: PlanStep[];
  /** Ids the operations name. */
  referenced: Set<string>;
  /** Columns and column layouts around the named blocks (and the named ones themselves). */
  layouts: Set<string>;
}

const invalid = (message: string) => new BlockEditError("INVALID_INPUT", message);
const isText = (v: unknown): v is string => typeof v === "string";
const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";
const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);

function columnError(op: string, id: string, reason: string): BlockEditError {
  return invalid(
    `${op}: block ${id} is a column; ${reason} Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
  );
}

function layoutError(op: string, id: string, reason: string): BlockEditError {
  return invalid(`${op}: block ${id} is a column layout; ${reason} Target a block inside one of its columns.`);
}

/** Markdown converted to containers with fresh ids, or the schema's refusal. */
function convert(op: string, markdown: string): JsonNode[] {
  const tree = markdownToDoc(markdown);
  try {
    checkPageDoc(tree);
  } catch (err) {
    throw invalid(`${op}: Markdown produced an invalid document: ${err instanceof Error ? err.message : String(err)}`);
  }
  const blocks: JsonNode[] = [];
  for (const group of tree.content ?? []) for (const c of group.content ?? []) blocks.push(withFreshIds(c));
  return blocks;
}

function structuredTypes(container: JsonNode): string[] {
  const types: string[] = [];
  for (const node of selfAndDescendants(container)) {
    const type = blockOf(node)?.type ?? "";
    if (STRUCTURED_BLOCK_TYPES.has(type) && !types.includes(type)) types.push(type);
  }
  return types;
}

/** What Markdown cannot carry of the tables in and below the container. */
function tableLosses(container: JsonNode): string[] {
  let merged = false;
  let colors = false;
  let widths = false;
  for (const node of selfAndDescendants(container)) {
    const table = blockOf(node);
    if (table?.type !== "table") continue;
    if (readColumnColors(table.attrs?.columnColors).some((c) => c.text !== null || c.background !== null)) colors = true;
    for (const row of table.content ?? []) {
      if (row.attrs?.textColor || row.attrs?.backgroundColor) colors = true;
      for (const cell of row.content ?? []) {
        const a = cell.attrs ?? {};
        if ((typeof a.colspan === "number" && a.colspan > 1) || (typeof a.rowspan === "number" && a.rowspan > 1)) merged = true;
        if (a.textColor || a.backgroundColor) colors = true;
        if (Array.isArray(a.colwidth) && a.colwidth.length > 0) widths = true;
      }
    }
  }
  return [merged && "merged cells", colors && "colors", widths && "column widths"].filter((x): x is string => !!x);
}

export function validateOps(tree: JsonNode, ops: unknown, options: BlockOpsOptions): Plan {
  if (!Array.isArray(ops) || ops.length === 0) throw invalid("ops must be a non-empty list");
  if (ops.length > MAX_BLOCK_OPS) throw invalid(`At most ${MAX_BLOCK_OPS} ops per call`);
  const places = indexTree(tree);
  const removed = new Set<string>();
  const plan: Plan = { steps: [], referenced: new Set(), layouts: new Set() };

  const find = (op: string, id: string): BlockPlace => {
    if (removed.has(id)) throw invalid(`${op}: block ${id} was removed by an earlier op`);
    const place = places.get(id);
    if (!place) throw new BlockEditError("NOT_FOUND", `${op}: block not found: ${id}`);
    plan.referenced.add(id);
    if (place.type === "column" || place.type === "columnList") plan.layouts.add(id);
    for (const a of place.ancestors) {
      const type = blockOf(a)?.type;
      const aid = containerId(a);
      if (aid !== null && (type === "column" || type === "columnList")) plan.layouts.add(aid);
    }
    return place;
  };

  const remove = (place: BlockPlace): void => {
    for (const id of idsBelow([place.container])) removed.add(id);
  };

  const confirmRemoval = (op: string, place: BlockPlace, verb: "Replacing" | "Deleting"): void => {
    if (options.confirm === true) return;
    const types = structuredTypes(place.container);
    if (types.length > 0) {
      throw new BlockEditError(
        "CONFIRM_REQUIRED",
        `${op}: ${verb} a block that holds a structured block (${types.join(", ")}) removes it for good. Ask the user, then repeat with confirm: true.`,
      );
    }
    if (verb !== "Replacing") return;
    const losses = tableLosses(place.container);
    if (losses.length > 0) {
      throw new BlockEditError(
        "CONFIRM_REQUIRED",
        `${op}: Markdown can't keep this table's ${losses.join(", ")}; replacing it would lose them. Ask the user, then repeat with confirm: true.`,
      );
    }
  };

  /** Where a new block goes; structured blocks stay out of columns. */
  const target = (op: string, after: string, structured: boolean): InsertAt => {
    if (after === "start" || after === "end") return after;
    const place = find(op, after);
    if (place.type === "column") {
      throw columnError(
        op,
        after,
        structured ? "a database, daily tasks or canvas frame block goes after the layout." : "insert after a block inside it to add to the column.",
      );
    }
    if (structured && place.ancestors.some((a) => blockOf(a)?.type === "column")) {
      const layout = place.ancestors.find((a) => blockOf(a)?.type === "columnList");
      const layoutId = layout ? containerId(layout) : null;
      throw invalid(
        `${op}: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout${layoutId !== null ? ` (block ${layoutId})` : ""} instead.`,
      );
    }
    return { after };
  };

  ops.forEach((raw, i) => {
    const op = `Op ${i + 1}`;
    if (!isRecord(raw)) throw invalid(`${op} must be an object`);
    if ("insert" in raw) {
      if (!isText(raw.insert) || !nonEmpty(raw.after)) throw invalid(`${op}: insert needs Markdown text and after`);
      const at = target(op, raw.after, false);
      if (raw.insert.trim() === "") throw invalid(`${op}: the Markdown has no content to insert`);
      const blocks = convert(op, raw.insert);
      if (blocks.length === 0) throw invalid(`${op}: the Markdown has no content to insert`);
      plan.steps.push({ kind: "insert", at, blocks });
    } else if ("frameBlock" in raw) {
      const spec = raw.frameBlock;
      if (!isRecord(spec) || !nonEmpty(spec.frameId) || !nonEmpty(raw.after)) {
        throw invalid(`${op}: frameBlock needs a frameId and after`);
      }
      if (spec.pageId !== undefined && !isText(spec.pageId)) throw invalid(`${op}: frameBlock pageId must be a page ID`);
      if (spec.caption !== undefined && !isText(spec.caption)) throw invalid(`${op}: frameBlock caption must be text`);
      const pageId = nonEmpty(spec.pageId) ? spec.pageId : options.pageId;
      if (!nonEmpty(pageId)) throw invalid(`${op}: frameBlock needs a pageId`);
      const at = target(op, raw.after, true);
      const title = options.frameTitles?.[spec.frameId] ?? "";
      const block = { type: "canvasFrame", attrs: { frameId: spec.frameId, pageId, title, caption: spec.caption ?? "" } };
      plan.steps.push({ kind: "insert", at, blocks: [blockContainer(block)] });
    } else if ("databaseBlock" in raw) {
      const spec = raw.databaseBlock;
      if (!isRecord(spec) || !nonEmpty(spec.databaseId) || !nonEmpty(raw.after)) {
        throw invalid(`${op}: databaseBlock needs a databaseId and after`);
      }
      const at = target(op, raw.after, true);
      plan.steps.push({ kind: "insert", at, blocks: [blockContainer({ type: "database", attrs: { databaseId: spec.databaseId } })] });
    } else if ("replace" in raw) {
      if (!nonEmpty(raw.replace) || !isText(raw.markdown)) throw invalid(`${op}: replace needs a block ID and markdown`);
      const place = find(op, raw.replace);
      if (place.type === "column") throw columnError(op, raw.replace, "it can't be replaced on its own.");
      confirmRemoval(op, place, "Replacing");
      if (raw.markdown.trim() === "") throw invalid(`${op}: the Markdown has no content; use delete to remove a block`);
      const blocks = convert(op, raw.markdown);
      remove(place);
      plan.steps.push({ kind: "replace", id: raw.replace, blocks });
    } else if ("delete" in raw) {
      if (!nonEmpty(raw.delete)) throw invalid(`${op}: delete needs a block ID`);
      const place = find(op, raw.delete);
      confirmRemoval(op, place, "Deleting");
      remove(place);
      plan.steps.push({ kind: "delete", id: raw.delete });
    } else if ("check" in raw) {
      if (!nonEmpty(raw.check) || typeof raw.checked !== "boolean") throw invalid(`${op}: check needs a block ID and checked`);
      const place = find(op, raw.check);
      if (place.type === "column") throw columnError(op, raw.check, "it is not a to-do.");
      if (place.type === "columnList") throw layoutError(op, raw.check, "it is not a to-do.");
      if (place.type !== "checkListItem") throw invalid(`${op}: block ${raw.check} is a ${place.type}, not a to-do`);
      plan.steps.push({ kind: "check", id: raw.check, checked: raw.checked });
    } else if ("setText" in raw) {
      if (!nonEmpty(raw.setText) || !isText(raw.markdown)) throw invalid(`${op}: setText needs a block ID and markdown`);
      const place = find(op, raw.setText);
      if (place.type === "column") throw columnError(op, raw.setText, "it has no text.");
      if (place.type === "columnList") throw layoutError(op, raw.setText, "it has no text.");
      if (!TEXT_BLOCK_TYPES.has(place.type)) {
        throw invalid(`${op}: block ${raw.setText} is a ${place.type}, which has no inline text to set`);
      }
      let inline: JsonNode[] = [];
      if (raw.markdown.trim() !== "") {
        const blocks = convert(op, raw.markdown);
        if (blocks.length > 1) throw invalid(`${op}: setText takes the text of one block, not several; use replace`);
        const only = blocks[0];
        const type = only ? (blockOf(only)?.type ?? "") : "";
        if (only && (!TEXT_BLOCK_TYPES.has(type) || childrenOf(only).length > 0)) {
          throw invalid(`${op}: setText takes inline Markdown (text, bold, links), not a ${type}; use replace`);
        }
        inline = (only && blockOf(only)?.content) ?? [];
      }
      plan.steps.push({ kind: "setText", id: raw.setText, inline });
    } else {
      throw invalid(`${op}: unknown op (use insert, frameBlock, databaseBlock, replace, delete, check or setText)`);
    }
  });
  return plan;
}
