// Building column layouts: N empty columns, blocks turned into columns, and
// side drops that put dragged blocks beside a block (a new layout, or a new
// column in the target's layout). The drag code asks `canSideDrop` before it
// offers a side drop and calls `sideDrop` on release.
import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import { TextSelection, type Transaction } from "@tiptap/pm/state";
import { isHostOnly, type BlockEntry } from "../blockIndex";
import { blockAtPos, childList, emptyParagraph, makeContainer, removeBlock, withChildren } from "../structure/tree";
import { columnShares } from "./columnsView";
import { normalizeColumns } from "./columnsNormalize";

export const MIN_COLUMNS = 2;
export const MAX_COLUMNS = 5;

export type Side = "left" | "right";

const round4 = (n: number) => Math.round(n * 10000) / 10000;

/** A column container holding the given blocks (an empty paragraph when none). */
export function columnOf(schema: Schema, blocks: readonly PMNode[], width: number | null = null): PMNode {
  const children = blocks.length > 0 ? blocks : [makeContainer(schema, emptyParagraph(schema))];
  return makeContainer(schema, schema.nodes.column.create({ width }), children);
}

/** A layout container of columns, each holding one entry of `columns`. */
export function layoutOf(schema: Schema, columns: readonly (readonly PMNode[])[]): PMNode {
  return makeContainer(
    schema,
    schema.nodes.columnList.create(),
    columns.map((blocks) => columnOf(schema, blocks)),
  );
}

/** The columns of `n` empty paragraphs a new layout holds. */
export function emptyColumns(schema: Schema, n: number): PMNode[] {
  return Array.from({ length: n }, () => columnOf(schema, []));
}

const isMarker = (entry: BlockEntry) => entry.marker !== null;

/**
 * Whether the selected roots can become a layout of `n` columns: a single
 * block takes any count (unless it is host-only); several blocks of one group
 * only their own count, at most five.
 */
export function canTurnIntoColumns(roots: readonly BlockEntry[], n: number): boolean {
  if (n < MIN_COLUMNS || n > MAX_COLUMNS || roots.length === 0 || roots.some(isMarker)) return false;
  if (roots.length === 1) return !isHostOnly(roots[0].node);
  return roots.length === n && roots.every((r) => r.groupPos === roots[0].groupPos);
}

/**
 * Turns the roots into a layout of `n` columns in place of the first: each
 * block fills one column in order, the others are empty. The caret goes into
 * the first column. False (nothing changed) when the count is not allowed.
 */
export function turnIntoColumns(tr: Transaction, roots: readonly BlockEntry[], n: number): boolean {
  if (!canTurnIntoColumns(roots, n)) return false;
  const schema = tr.doc.type.schema;
  const ordered = [...roots].sort((a, b) => a.pos - b.pos);
  const cols: PMNode[][] = Array.from({ length: n }, (_, i) => (ordered[i] ? [ordered[i].node] : []));
  const layout = layoutOf(schema, cols);
  // Later blocks go first, so the first block's position still holds.
  for (let i = ordered.length - 1; i >= 1; i--) tr.delete(ordered[i].pos, ordered[i].end);
  const at = ordered[0].pos;
  tr.replaceWith(at, at + ordered[0].node.nodeSize, layout);
  tr.setSelection(TextSelection.near(tr.doc.resolve(at + 1)));
  return true;
}

/** The column container a block sits in directly, and its layout, or null. */
function columnAround(doc: PMNode, pos: number): { column: number; layout: number } | null {
  const block = blockAtPos(doc, pos);
  if (!block || block.parentPos === null || block.parent?.firstChild?.type.name !== "column") return null;
  const column = blockAtPos(doc, block.parentPos);
  if (!column || column.parentPos === null) return null;
  const layout = blockAtPos(doc, column.parentPos);
  if (!layout || layout.content.type.name !== "columnList") return null;
  return { column: column.pos, layout: layout.pos };
}

/**
 * Whether the dragged roots may be dropped beside the block at `targetPos`:
 * the target has an id and is no layout marker, the dragged blocks neither
 * hold it nor lie inside it, nothing involved is host-only, and the target's
 * layout has room for one more column.
 */
export function canSideDrop(doc: PMNode, dragged: readonly BlockEntry[], targetPos: number): boolean {
  if (dragged.length === 0) return false;
  const target = blockAtPos(doc, targetPos);
  if (!target || !target.container.attrs.id) return false;
  const type = target.content.type.name;
  if (type === "column" || type === "columnList") return false;
  if (dragged.some((d) => isMarker(d) || (d.pos <= target.pos && target.pos < d.end) || (target.pos < d.pos && d.pos < target.end))) return false;
  if (isHostOnly(target.container) || dragged.some((d) => isHostOnly(d.node))) return false;
  const around = columnAround(doc, targetPos);
  if (around) {
    const layout = blockAtPos(doc, around.layout)!;
    if (childList(layout.container).length >= MAX_COLUMNS) return false;
  }
  return true;
}

/**
 * Drops the dragged roots beside the block at `targetPos`. Outside a layout
 * the target becomes a two-column layout (the dragged blocks on `side`);
 * inside one, a new column goes on `side` of the target's column, the target
 * column and the new one each taking half of the target's share. Returns false
 * and changes nothing when the rules refuse the drop.
 */
export function sideDrop(tr: Transaction, dragged: readonly BlockEntry[], targetPos: number, side: Side): boolean {
  if (!canSideDrop(tr.doc, dragged, targetPos)) return false;
  const schema = tr.doc.type.schema;
  const moved = dragged.map((d) => d.node);
  const start = tr.steps.length;
  for (let i = dragged.length - 1; i >= 0; i--) {
    const block = blockAtPos(tr.doc, tr.mapping.slice(start).map(dragged[i].pos));
    if (block) removeBlock(tr, block, false);
  }
  // A column emptied by the move goes before the new one is placed.
  normalizeColumns(tr, null);
  const mapped = tr.mapping.slice(start).mapResult(targetPos, 1);
  if (mapped.deleted) return false;
  const at = mapped.pos;
  const target = blockAtPos(tr.doc, at);
  if (!target) return false;
  const around = columnAround(tr.doc, at);
  if (!around) {
    const pair = side === "left" ? [moved, [target.container]] : [[target.container], moved];
    tr.replaceWith(target.pos, target.end, layoutOf(schema, pair));
    return true;
  }
  const layout = blockAtPos(tr.doc, around.layout)!;
  const columns = childList(layout.container);
  const widths = columns.map((c) => (c.firstChild?.type.name === "column" ? (c.firstChild.attrs.width as number | null) : null));
  const shares = columnShares(widths);
  const ti = columns.findIndex((_c, i) => {
    let pos = layout.pos + 1 + layout.content.nodeSize + 1;
    for (let j = 0; j < i; j++) pos += columns[j].nodeSize;
    return pos === around.column;
  });
  if (ti < 0) return false;
  const half = round4(shares[ti] / 2);
  const added = columnOf(schema, moved, half);
  const next: PMNode[] = [];
  columns.forEach((col, i) => {
    const width = i === ti ? half : round4(shares[i]);
    const resized = col.firstChild?.type.name === "column"
      ? withContent(col, schema.nodes.column.create({ ...col.firstChild.attrs, width }))
      : col;
    if (i === ti && side === "left") next.push(added, resized);
    else if (i === ti) next.push(resized, added);
    else next.push(resized);
  });
  tr.replaceWith(layout.pos, layout.end, withChildren(schema, layout.container, next));
  return true;
}

/** A container with its content node replaced, children kept. */
function withContent(container: PMNode, content: PMNode): PMNode {
  const parts: PMNode[] = [content];
  if (container.childCount > 1) parts.push(container.child(1));
  return container.type.create(container.attrs, parts, container.marks);
}
