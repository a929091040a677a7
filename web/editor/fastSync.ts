// Writes local editor changes into the Yjs fragment with work proportional
// to what changed. The binding's own reconciliation walks and compares every
// child of the page's block group on every key; here the changed window of
// an element's children is found by node identity against the document the
// element last mirrored (ProseMirror shares every unchanged child between
// documents), and only that window is reconciled. Inside a text block, and
// whenever the window cannot be trusted, the binding's own `updateYFragment`
// does the work.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type StateField } from "@tiptap/pm/state";
import { updateYFragment, ySyncPluginKey, yUndoPluginKey, type ProsemirrorBinding } from "@tiptap/y-tiptap";
import * as Y from "yjs";
import { relativeSelection } from "./fastSelection";

type Meta = ProsemirrorBinding;
type UndoState = NonNullable<ReturnType<typeof yUndoPluginKey.getState>>;
type MappedNode = PMNode | PMNode[] | undefined;

/** Elements with at most this many children are matched pairwise when their last document is unknown. */
const PAIRWISE_LIMIT = 8;

type Mapping = Map<Y.XmlFragment, PMNode | PMNode[]>;

const mappedOf = (meta: Meta, type: Y.XmlFragment): MappedNode => (meta.mapping as unknown as Mapping).get(type);

function setMapped(meta: Meta, type: Y.XmlFragment, node: PMNode): void {
  (meta.mapping as unknown as Mapping).set(type, node);
}

const isNode = (mapped: MappedNode): mapped is PMNode => mapped !== undefined && !Array.isArray(mapped);

/** Copies the node's attributes onto the element the way the binding does (null removes). */
function syncAttrs(el: Y.XmlElement, node: PMNode): void {
  const yAttrs = el.getAttributes() as Record<string, unknown>;
  const pAttrs = node.attrs as Record<string, unknown>;
  for (const key in pAttrs) {
    const value = pAttrs[key];
    if (value === null) el.removeAttribute(key);
    else if (yAttrs[key] !== value && key !== "ychange") el.setAttribute(key, value as string);
  }
  for (const key in yAttrs) if (pAttrs[key] === undefined) el.removeAttribute(key);
}

/** New elements for the nodes, inserted at `index` and filled by the binding. */
function insertNodes(y: Y.Doc, parent: Y.XmlFragment, index: number, nodes: readonly PMNode[], meta: Meta): void {
  if (nodes.length === 0) return;
  const els = nodes.map((n) => new Y.XmlElement(n.type.name));
  parent.insert(index, els);
  els.forEach((el, i) => updateYFragment(y, el, nodes[i], meta));
}

function deleteChildren(parent: Y.XmlFragment, index: number, children: readonly Y.XmlElement[], meta: Meta): void {
  if (children.length === 0) return;
  for (const child of children) (meta.mapping as unknown as Mapping).delete(child);
  parent.delete(index, children.length);
}

/**
 * Pairs of (new index, old index) of nodes present by identity in both
 * windows, forming the longest run in which both indices increase.
 */
function identityAnchors(oldNodes: readonly PMNode[], newNodes: readonly PMNode[]): [number, number][] {
  const oldIndex = new Map<PMNode, number>();
  oldNodes.forEach((n, i) => {
    if (!oldIndex.has(n)) oldIndex.set(n, i);
  });
  const candidates: [number, number][] = [];
  newNodes.forEach((n, i) => {
    const at = oldIndex.get(n);
    if (at !== undefined) candidates.push([i, at]);
  });
  const tails: number[] = [];
  const previous: number[] = [];
  candidates.forEach(([, old], c) => {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (candidates[tails[mid]][1] < old) low = mid + 1;
      else high = mid;
    }
    previous[c] = low > 0 ? tails[low - 1] : -1;
    tails[low] = c;
  });
  const anchors: [number, number][] = [];
  for (let c = tails.length ? tails[tails.length - 1] : -1; c !== -1; c = previous[c]) anchors.push(candidates[c]);
  return anchors.reverse();
}

/**
 * Makes the children `yOld` (mirroring `oldNodes`, starting at child `start`
 * of `parent`) mirror `newNodes`: nodes kept by identity keep their element,
 * the others are matched in order by type and updated, and the rest removed
 * or created.
 */
function reconcileWindow(
  y: Y.Doc,
  parent: Y.XmlFragment,
  start: number,
  yOld: readonly Y.XmlElement[],
  oldNodes: readonly PMNode[],
  newNodes: readonly PMNode[],
  meta: Meta,
): void {
  let at = start;
  let oi = 0;
  let ni = 0;
  const gap = (oEnd: number, nEnd: number) => {
    const paired = Math.min(oEnd - oi, nEnd - ni);
    for (let k = 0; k < paired; k++) {
      const el = yOld[oi + k];
      const node = newNodes[ni + k];
      if (el.nodeName === node.type.name) syncNode(y, el, node, meta);
      else {
        deleteChildren(parent, at, [el], meta);
        insertNodes(y, parent, at, [node], meta);
      }
      at++;
    }
    deleteChildren(parent, at, yOld.slice(oi + paired, oEnd), meta);
    insertNodes(y, parent, at, newNodes.slice(ni + paired, nEnd), meta);
    at += nEnd - ni - paired;
  };
  for (const [na, oa] of identityAnchors(oldNodes, newNodes)) {
    gap(oa, na);
    setMapped(meta, yOld[oa], newNodes[na]);
    at++;
    oi = oa + 1;
    ni = na + 1;
  }
  gap(oldNodes.length, newNodes.length);
}

const childNodes = (node: PMNode, from: number, to: number): PMNode[] => {
  const out: PMNode[] = [];
  for (let i = from; i < to; i++) out.push(node.child(i));
  return out;
};

/** The element's children in [from, to), or null when one of them is not an element. */
function elementsBetween(el: Y.XmlFragment, from: number, to: number): Y.XmlElement[] | null {
  if (from >= to) return [];
  const out = el.slice(from, to);
  return out.every((c) => c instanceof Y.XmlElement) ? (out as Y.XmlElement[]) : null;
}

/**
 * Reconciles only the changed window of the children, when the element is
 * known to mirror `prev` (a node of the same type with block content) and
 * the mapping at the window's edges agrees. False, with nothing changed,
 * when that does not hold.
 */
function syncWindow(y: Y.Doc, el: Y.XmlFragment, prev: PMNode, node: PMNode, meta: Meta): boolean {
  const oldCount = prev.childCount;
  const newCount = node.childCount;
  if (prev.type !== node.type || el.length !== oldCount) return false;
  let start = 0;
  const min = Math.min(oldCount, newCount);
  while (start < min && prev.child(start) === node.child(start)) start++;
  let oldEnd = oldCount;
  let newEnd = newCount;
  while (oldEnd > start && newEnd > start && prev.child(oldEnd - 1) === node.child(newEnd - 1)) {
    oldEnd--;
    newEnd--;
  }
  const from = start > 0 ? start - 1 : start;
  const to = oldEnd < oldCount ? oldEnd + 1 : oldEnd;
  const around = elementsBetween(el, from, to);
  if (around === null) return false;
  if (start > 0 && mappedOf(meta, around[0]) !== prev.child(start - 1)) return false;
  if (oldEnd < oldCount && mappedOf(meta, around[around.length - 1]) !== prev.child(oldEnd)) return false;
  const oldNodes = childNodes(prev, start, oldEnd);
  const newNodes = childNodes(node, start, newEnd);
  if (oldNodes.some((n) => n.isText) || newNodes.some((n) => n.isText)) return false;
  if (el instanceof Y.XmlElement) syncAttrs(el, node);
  setMapped(meta, el, node);
  reconcileWindow(y, el, start, around.slice(start - from, start - from + oldNodes.length), oldNodes, newNodes, meta);
  return true;
}

/** Pairs a few children by position when the element's last document is unknown (after a remote change). */
function syncPairwise(y: Y.Doc, el: Y.XmlFragment, node: PMNode, meta: Meta): boolean {
  const count = node.childCount;
  if (count > PAIRWISE_LIMIT || el.length !== count) return false;
  const children = elementsBetween(el, 0, count);
  if (children === null || children.some((c, i) => c.nodeName !== node.child(i).type.name)) return false;
  if (el instanceof Y.XmlElement) syncAttrs(el, node);
  setMapped(meta, el, node);
  children.forEach((c, i) => syncNode(y, c, node.child(i), meta));
  return true;
}

/**
 * Makes `el` (an element of the node's type, or the root fragment) mirror
 * `node`, keeping the binding's mapping as the binding itself does.
 */
export function syncNode(y: Y.Doc, el: Y.XmlFragment, node: PMNode, meta: Meta): void {
  const prev = mappedOf(meta, el);
  if (prev === node) return;
  if (!node.type.inlineContent) {
    if (isNode(prev) ? syncWindow(y, el, prev, node, meta) : syncPairwise(y, el, node, meta)) return;
  }
  updateYFragment(y, el, node, meta);
}

const installed = new WeakSet<ProsemirrorBinding>();

/**
 * Lets the binding write local changes through `syncNode`, and take the
 * selection it keeps for undo and remote changes from `relativeSelection`.
 * Until the binding has seen shared content (an empty page being seeded) it
 * keeps its own path.
 */
export function installFastSync(binding: ProsemirrorBinding): void {
  if (installed.has(binding)) return;
  installed.add(binding);
  const original = binding._prosemirrorChanged.bind(binding);
  const seen = binding as unknown as { hasSharedContent?: unknown };
  binding._prosemirrorChanged = (doc: PMNode) => {
    const view = binding.prosemirrorView;
    const sync = view ? ySyncPluginKey.getState(view.state) : undefined;
    if (!view || !sync || seen.hasSharedContent !== true) return original(doc);
    if (binding.invalidContentError !== null || sync.snapshot != null || sync.prevSnapshot != null) return;
    binding.doc.transact(() => {
      syncNode(binding.doc, binding.type, doc, binding);
      binding.beforeTransactionSelection = relativeSelection(binding, view.state);
    }, ySyncPluginKey);
  };
}

/**
 * Replaces the binding's handler that notes the selection before every Yjs
 * transaction with one using `relativeSelection`; returns the undoing call.
 */
function noteSelectionBeforeTransactions(binding: ProsemirrorBinding): () => void {
  const note = () => {
    const view = binding.prosemirrorView;
    if (binding.invalidContentError !== null || binding.beforeTransactionSelection !== null || view == null) return;
    binding.beforeTransactionSelection = relativeSelection(binding, view.state);
  };
  binding.doc.off("beforeAllTransactions", binding.beforeAllTransactions);
  binding.doc.on("beforeAllTransactions", note);
  return () => binding.doc.off("beforeAllTransactions", note);
}

/**
 * Makes the undo plugin note the selection before each transaction with
 * `relativeSelection` (its state otherwise stays as the binding keeps it).
 */
export function withFastUndoSelection(plugins: Plugin[]): Plugin[] {
  for (const plugin of plugins) {
    const field = plugin.spec.state as StateField<UndoState> | undefined;
    if (plugin.spec.key !== yUndoPluginKey || !field) continue;
    field.apply = (_tr, value, oldState, state) => {
      const binding = ySyncPluginKey.getState(state)?.binding;
      const canMap = binding !== undefined && binding.invalidContentError === null;
      return {
        ...value,
        prevSel: canMap ? relativeSelection(binding, oldState) : value.prevSel,
        hasUndoOps: value.undoManager.undoStack.length > 0,
        hasRedoOps: value.undoManager.redoStack.length > 0,
      };
    };
  }
  return plugins;
}

const fastSyncKey = new PluginKey("fastSync");

/** The plugin that installs the fast paths on the editor's binding when its view starts. */
export function fastSyncPlugin(): Plugin {
  return new Plugin({
    key: fastSyncKey,
    view(view) {
      const sync = ySyncPluginKey.getState(view.state);
      if (!sync) return {};
      installFastSync(sync.binding);
      return { destroy: noteSelectionBeforeTransactions(sync.binding) };
    },
  });
}
