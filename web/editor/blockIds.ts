// Keeps every block container's id unique. The counts of ids are kept up to
// date step by step; only when they show a duplicate or a missing id does a
// repair walk the document (the first holder of an id keeps it).
import { Extension } from "@tiptap/core";
import type { Node as PMNode, Slice } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { AttrStep, ReplaceAroundStep, ReplaceStep } from "@tiptap/pm/transform";
import { newId } from "@/content/ids";
import { isBindingTransaction } from "./binding";

/**
 * How many containers hold each id: a shared base and a small overlay of
 * recent changes, so that a new state costs what changed, not the page.
 */
export class IdTally {
  private constructor(
    private readonly base: ReadonlyMap<string, number>,
    private readonly overlay: ReadonlyMap<string, number>,
  ) {}

  static of(counts: Map<string, number>): IdTally {
    return new IdTally(counts, new Map());
  }

  get(id: string): number {
    const recent = this.overlay.get(id);
    return recent !== undefined ? recent : (this.base.get(id) ?? 0);
  }

  /** A tally with the given ids set to new counts (0 removes). */
  with(changes: ReadonlyMap<string, number>): IdTally {
    const overlay = new Map(this.overlay);
    for (const [id, n] of changes) overlay.set(id, n);
    if (overlay.size <= 256) return new IdTally(this.base, overlay);
    const base = new Map(this.base);
    for (const [id, n] of overlay) {
      if (n > 0) base.set(id, n);
      else base.delete(id);
    }
    return new IdTally(base, new Map());
  }
}

export interface IdCounts {
  counts: IdTally;
  duplicates: number;
  missing: number;
}

/**
 * The plugin's state: the counts once asked for. A page's first load leaves
 * them uncounted; the first local change counts them from the document, and
 * later changes keep them up to date step by step.
 */
export interface IdState {
  readonly doc: PMNode;
  counts: IdCounts | null;
}

function countsOf(state: IdState): IdCounts {
  return (state.counts ??= countIds(state.doc));
}

export const blockIdsKey = new PluginKey<IdState>("blockIds");
const REPAIR_META = "blockIdsRepair";

const idOf = (node: PMNode): string | null => {
  const id = node.attrs.id as unknown;
  return typeof id === "string" && id !== "" ? id : null;
};

const searchable = (node: PMNode): boolean => !node.isTextblock && !node.isLeaf && node.type.name !== "table";

/** Counting changes against a tally; `changes` holds the new count of every id touched. */
interface Counter {
  get(id: string): number;
  changes: Map<string, number>;
  duplicates: number;
  missing: number;
}

function add(c: Counter, id: string | null, delta: 1 | -1): void {
  if (id === null) {
    c.missing += delta;
    return;
  }
  const before = c.get(id);
  const after = Math.max(0, before + delta);
  c.changes.set(id, after);
  // Every holder beyond the first is a duplicate.
  c.duplicates += Math.max(0, after - 1) - Math.max(0, before - 1);
}

function counter(tally: IdTally | null, duplicates = 0, missing = 0): Counter {
  const changes = new Map<string, number>();
  return { get: (id) => changes.get(id) ?? tally?.get(id) ?? 0, changes, duplicates, missing };
}

export function countIds(doc: PMNode): IdCounts {
  const c = counter(null);
  doc.descendants((node) => {
    if (node.type.name === "blockContainer") add(c, idOf(node), 1);
    return searchable(node);
  });
  for (const [id, n] of c.changes) if (n === 0) c.changes.delete(id);
  return { counts: IdTally.of(c.changes), duplicates: c.duplicates, missing: c.missing };
}

/** Containers that start inside [from, to) of a document. */
function forStartsIn(doc: PMNode, from: number, to: number, visit: (node: PMNode) => void): void {
  if (to <= from) return;
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "blockContainer" && pos >= from) visit(node);
    return searchable(node);
  });
}

/** Containers a slice creates (the nodes open on its left are merged into existing ones). */
function forSliceContainers(slice: Slice, visit: (node: PMNode) => void): void {
  const walk = (node: PMNode, depth: number, leftEdge: boolean) => {
    const open = leftEdge && depth <= slice.openStart;
    if (node.type.name === "blockContainer" && !open) visit(node);
    if (!searchable(node)) return;
    node.forEach((child, _o, i) => walk(child, depth + 1, leftEdge && i === 0 && open));
  };
  slice.content.forEach((child, _o, i) => walk(child, 1, i === 0));
}

function applySteps(prev: IdCounts, tr: Transaction): IdCounts {
  const c = counter(prev.counts, prev.duplicates, prev.missing);
  tr.steps.forEach((step, i) => {
    const doc = tr.docs[i];
    if (step instanceof ReplaceStep) {
      forStartsIn(doc, step.from, step.to, (n) => add(c, idOf(n), -1));
      forSliceContainers(step.slice, (n) => add(c, idOf(n), 1));
    } else if (step instanceof ReplaceAroundStep) {
      forStartsIn(doc, step.from, step.gapFrom, (n) => add(c, idOf(n), -1));
      forStartsIn(doc, step.gapTo, step.to, (n) => add(c, idOf(n), -1));
      forSliceContainers(step.slice, (n) => add(c, idOf(n), 1));
    } else if (step instanceof AttrStep && step.attr === "id") {
      const node = doc.nodeAt(step.pos);
      if (node?.type.name === "blockContainer") {
        add(c, idOf(node), -1);
        add(c, typeof step.value === "string" && step.value !== "" ? step.value : null, 1);
      }
    }
  });
  // Typing inside blocks touches no container: the state stays as it was.
  if (c.changes.size === 0 && c.missing === prev.missing) return prev;
  return { counts: c.changes.size > 0 ? prev.counts.with(c.changes) : prev.counts, duplicates: c.duplicates, missing: c.missing };
}

/** A transaction giving fresh ids to every later duplicate and every container without one. */
export function repairBlockIds(doc: PMNode, tr: Transaction): boolean {
  const seen = new Set<string>();
  let changed = false;
  doc.descendants((node, pos) => {
    if (node.type.name === "blockContainer") {
      const id = idOf(node);
      if (id !== null && !seen.has(id)) seen.add(id);
      else {
        let fresh = newId();
        while (seen.has(fresh)) fresh = newId();
        seen.add(fresh);
        tr.setNodeAttribute(pos, "id", fresh);
        changed = true;
      }
    }
    return searchable(node);
  });
  return changed;
}

export const BlockIds = Extension.create({
  name: "blockIds",
  addProseMirrorPlugins: () => [
    new Plugin<IdState>({
      key: blockIdsKey,
      state: {
        init: (_config, state): IdState => ({ doc: state.doc, counts: null }),
        apply(tr, prev, _old, next): IdState {
          if (!tr.docChanged) return prev;
          if (prev.counts === null || tr.getMeta(REPAIR_META)) return { doc: next.doc, counts: null };
          return { doc: next.doc, counts: applySteps(prev.counts, tr) };
        },
      },
      appendTransaction(transactions, _old, state) {
        if (!transactions.some((tr) => tr.docChanged && !isBindingTransaction(tr))) return null;
        const ids = blockIdsKey.getState(state);
        const counts = ids ? countsOf(ids) : null;
        if (!counts || (counts.duplicates === 0 && counts.missing === 0)) return null;
        const tr = state.tr;
        if (!repairBlockIds(state.doc, tr)) return null;
        // The repair joins the undo step of the change that needed it: the binding
        // takes the history flag from the last change of a dispatch, so a repair
        // kept out of history would drop the user's own change from undo too.
        const fromHistory = transactions.some((t) => t.docChanged && t.getMeta("addToHistory") !== false);
        tr.setMeta(REPAIR_META, true);
        return fromHistory ? tr : tr.setMeta("addToHistory", false);
      },
    }),
  ],
});
