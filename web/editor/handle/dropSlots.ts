// Where dragged blocks can land: the slots in the gap above or below the
// block under the pointer, one per nesting level that gap allows, and the
// move that puts the blocks into the chosen one.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { blockIndex, isHostOnly, type BlockEntry, type BlockIndex } from "../blockIndex";
import { setBlockSelection } from "../blockSelection";
import { normalizeColumns } from "../columns/columnsNormalize";
import { blockAtPos, removeBlock } from "../structure/tree";

export type SlotTarget = "before" | "after" | "firstChild" | "lastChild";

export interface Slot {
  level: number;
  target: SlotTarget;
  /** The block the slot is relative to. */
  id: string;
}

const within = (e: BlockEntry, root: BlockEntry) => e.pos >= root.pos && e.end <= root.end;

/** The entries left once the dragged blocks and their descendants are taken out. */
function remaining(index: BlockIndex, dragged: readonly BlockEntry[]): BlockEntry[] {
  return index.entries.filter((e) => !index.hidden.has(e.pos) && !dragged.some((d) => within(e, d)));
}

function ancestors(index: BlockIndex, entry: BlockEntry): BlockEntry[] {
  const out: BlockEntry[] = [];
  let at = entry.parentPos;
  while (at !== null) {
    const parent = index.byPos.get(at);
    if (!parent) break;
    out.push(parent);
    at = parent.parentPos;
  }
  return out;
}

/** The slots of the gap on `half` of `target` for the dragged roots. */
export function slotsFor(index: BlockIndex, dragged: readonly BlockEntry[], target: BlockEntry, half: "upper" | "lower"): Slot[] {
  if (target.marker === "columnList") return [];
  const draggedHere = dragged.some((d) => d.pos === target.pos);
  if (!draggedHere && dragged.some((d) => within(target, d))) return [];
  const list = remaining(index, dragged);
  let above: BlockEntry | null;
  let below: BlockEntry | null;
  if (target.marker === "column") {
    // A column marker stands for the last block of its column, "after".
    const inside = list.filter((e) => e.pos > target.pos && e.end <= target.end);
    above = inside.at(-1) ?? target;
    below = list.find((e) => e.pos >= above!.end && !within(e, above!)) ?? null;
  } else if (draggedHere) {
    above = [...list].reverse().find((e) => e.pos < target.pos) ?? null;
    below = list.find((e) => e.pos > target.pos) ?? null;
  } else {
    const at = list.indexOf(target);
    above = half === "upper" ? (list[at - 1] ?? null) : target;
    below = half === "upper" ? target : (list[at + 1] ?? null);
  }
  const hostOnly = dragged.some((d) => isHostOnly(d.node));
  const slots: Slot[] = [];
  if (!above) {
    if (below?.id && below.marker !== "column") slots.push({ level: below.depth, target: "before", id: below.id });
  } else if (above.marker === "column") {
    if (below?.id && within(below, above)) slots.push({ level: below.depth, target: "before", id: below.id });
  } else if (below && below.parentPos === above.pos && below.index === 0 && above.id) {
    slots.push({ level: above.depth + 1, target: "firstChild", id: above.id });
  } else {
    const floor = below?.depth ?? 0;
    for (const e of [above, ...ancestors(index, above)]) {
      if (e.depth < floor || e.marker === "column" || !e.id) break;
      slots.push({ level: e.depth, target: "after", id: e.id });
    }
    if (above.id && above.marker === null) slots.push({ level: above.depth + 1, target: "lastChild", id: above.id });
  }
  if (!hostOnly) return slots;
  return slots.filter((s) => {
    const e = index.entries.find((x) => x.id === s.id);
    return e && !e.inColumn && !(s.target !== "before" && s.target !== "after" && e.marker !== null);
  });
}

/** The slot whose level is nearest the wanted level (the first on ties). */
export function chooseSlot(slots: readonly Slot[], wanted: number): Slot | null {
  let best: Slot | null = null;
  for (const s of slots) if (!best || Math.abs(s.level - wanted) < Math.abs(best.level - wanted)) best = s;
  return best;
}

function entryById(doc: PMNode, id: string): BlockEntry | null {
  return blockIndex(doc).entries.find((e) => e.id === id) ?? null;
}

/** Moves the dragged roots into the slot as one step; they become the block selection. False when nothing would change. */
export function moveToSlot(tr: Transaction, dragged: readonly BlockEntry[], slot: Slot): boolean {
  if (dragged.length === 0) return false;
  const before = tr.doc;
  const nodes = dragged.map((d) => d.node);
  for (let i = dragged.length - 1; i >= 0; i--) {
    const block = blockAtPos(tr.doc, tr.mapping.map(dragged[i].pos));
    if (block) removeBlock(tr, block, false);
  }
  const target = entryById(tr.doc, slot.id);
  if (!target) return false;
  const schema = tr.doc.type.schema;
  const fragment = Fragment.fromArray(nodes);
  const container = target.node;
  const group = container.childCount > 1 ? container.child(1) : null;
  const groupPos = target.pos + 1 + container.firstChild!.nodeSize;
  if (slot.target === "before") tr.insert(target.pos, fragment);
  else if (slot.target === "after") tr.insert(target.end, fragment);
  else if (!group) tr.insert(groupPos, schema.nodes.blockGroup.create(null, fragment));
  else if (slot.target === "firstChild") tr.insert(groupPos + 1, fragment);
  else tr.insert(groupPos + group.nodeSize - 1, fragment);
  normalizeColumns(tr, null);
  if (tr.doc.eq(before)) return false;
  const ids = nodes.map((n) => n.attrs.id as string);
  setBlockSelection(tr, { anchor: ids[0], head: ids[ids.length - 1] });
  return true;
}
