// Writes local editor changes into the Yjs fragment with work proportional
// to what changed. The binding's own reconciliation walks and compares every
// child of the page's block group on every key; here the changed window of
// an element's children is found by node identity against the document the
// element last mirrored (ProseMirror shares every unchanged child between
// documents), and only that window is reconciled. Inside a text block, and
// whenever the window cannot be trusted, the binding's own `updateYFragment`
// does the work. A block group still being loaded in parts (`partialLoad.ts`)
// never goes to the binding's reconciliation: only its mirrored children are
// reconciled, and its unloaded ones are left as they are.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type StateField } from "@tiptap/pm/state";
import { updateYFragment, ySyncPluginKey, yUndoPluginKey, type ProsemirrorBinding } from "@tiptap/y-tiptap";
import * as Y from "yjs";
import { sharedEnds } from "./fastFragments";
import { relativeSelection } from "./fastSelection";
import { insideGuard } from "./binding";
import { elementOf, liveType, mappedOf, remember } from "./mirrorIndex";
import { holdsUnloaded, unloadedTail } from "./partialLoad";

type Meta = ProsemirrorBinding;
type UndoState = NonNullable<ReturnType<typeof yUndoPluginKey.getState>>;
type MappedNode = PMNode | PMNode[] | undefined;

/** Elements with at most this many children are matched pairwise when their last document is unknown. */
const PAIRWISE_LIMIT = 8;

type Mapping = Map<Y.XmlFragment, PMNode | PMNode[]>;

function setMapped(meta: Meta, type: Y.XmlFragment, node: PMNode): void {
  (meta.mapping as unknown as Mapping).set(type, node);
  if (type instanceof Y.XmlElement) remember(meta, node, type);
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

/** New elements for the nodes, inserted after `ref` (at the start for null) and filled by the binding; returns the last. */
function insertNodes(y: Y.Doc, parent: Y.XmlFragment, ref: Y.XmlElement | null, nodes: readonly PMNode[], meta: Meta): Y.XmlElement | null {
  if (nodes.length === 0) return ref;
  const els = nodes.map((n) => new Y.XmlElement(n.type.name));
  parent.insertAfter(ref, els);
  els.forEach((el, i) => {
    updateYFragment(y, el, nodes[i], meta);
    remember(meta, nodes[i], el);
  });
  return els[els.length - 1];
}

/** Removes the elements (each one whole item of its parent) and their mapping. */
function deleteElements(y: Y.Doc, els: readonly Y.XmlElement[], meta: Meta): void {
  if (els.length === 0) return;
  y.transact((tr) => {
    for (const el of els) {
      (meta.mapping as unknown as Mapping).delete(el);
      el._item!.delete(tr);
    }
  }, ySyncPluginKey);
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
 * Makes the children `yOld` of `parent` (mirroring `oldNodes`, following
 * `before`, or first for null) mirror `newNodes`: nodes kept by identity keep
 * their element, the others are matched in order by type and updated, and
 * the rest removed or created.
 */
function reconcileWindow(
  y: Y.Doc,
  parent: Y.XmlFragment,
  before: Y.XmlElement | null,
  yOld: readonly Y.XmlElement[],
  oldNodes: readonly PMNode[],
  newNodes: readonly PMNode[],
  meta: Meta,
): void {
  let last = before;
  let oi = 0;
  let ni = 0;
  const gap = (oEnd: number, nEnd: number) => {
    const paired = Math.min(oEnd - oi, nEnd - ni);
    for (let k = 0; k < paired; k++) {
      const el = yOld[oi + k];
      const node = newNodes[ni + k];
      if (el.nodeName === node.type.name) {
        syncNode(y, el, node, meta);
        last = el;
      } else {
        deleteElements(y, [el], meta);
        last = insertNodes(y, parent, last, [node], meta);
      }
    }
    deleteElements(y, yOld.slice(oi + paired, oEnd), meta);
    last = insertNodes(y, parent, last, newNodes.slice(ni + paired, nEnd), meta);
  };
  for (const [na, oa] of identityAnchors(oldNodes, newNodes)) {
    gap(oa, na);
    setMapped(meta, yOld[oa], newNodes[na]);
    last = yOld[oa];
    oi = oa + 1;
    ni = na + 1;
  }
  gap(oldNodes.length, newNodes.length);
}

/** The element's children in [from, to), or null when one of them is not an element. */
function elementsBetween(el: Y.XmlFragment, from: number, to: number): Y.XmlElement[] | null {
  if (from >= to) return [];
  const out = el.slice(from, to);
  return out.every((c) => c instanceof Y.XmlElement) ? (out as Y.XmlElement[]) : null;
}

/**
 * The elements of `el` mirroring `children[start..end)`, reached from the
 * element before them, and confirmed by the mapping of the element after
 * them (at the end of `children`, by `tail` coming next: the first unloaded
 * child, or nothing); null when the fragment does not agree.
 */
function windowElements(
  meta: Meta,
  el: Y.XmlFragment,
  children: readonly PMNode[],
  start: number,
  end: number,
  tail: Y.Item | null,
): { before: Y.XmlElement | null; elements: Y.XmlElement[] } | null {
  let item: Y.Item | null;
  let before: Y.XmlElement | null = null;
  if (start === 0) item = el._first;
  else {
    before = elementOf(meta, el, children, start - 1);
    if (before === null || before._item === null) return null;
    item = before._item.next;
  }
  const out: Y.XmlElement[] = [];
  for (let i = start; i < end; i++) {
    const type = liveType(item);
    if (!(type instanceof Y.XmlElement)) return null;
    out.push(type);
    item = item!.next;
  }
  if (end === children.length) return item === tail ? { before, elements: out } : null;
  const after = liveType(item);
  return after instanceof Y.XmlElement && mappedOf(meta, after) === children[end] ? { before, elements: out } : null;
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
  const tail = unloadedTail(meta, el);
  if (prev.type !== node.type || (tail === null && el.length !== oldCount)) return false;
  const before = prev.content.content;
  const after = node.content.content;
  // The ends known to be shared need no comparing.
  const known = sharedEnds(prev.content, node.content);
  let start = known ? known.prefix : 0;
  const min = Math.min(oldCount, newCount);
  while (start < min && before[start] === after[start]) start++;
  const skip = known ? Math.min(known.suffix, oldCount - start, newCount - start) : 0;
  let oldEnd = oldCount - skip;
  let newEnd = newCount - skip;
  while (oldEnd > start && newEnd > start && before[oldEnd - 1] === after[newEnd - 1]) {
    oldEnd--;
    newEnd--;
  }
  const oldNodes = before.slice(start, oldEnd);
  const newNodes = after.slice(start, newEnd);
  if (oldNodes.some((n) => n.isText) || newNodes.some((n) => n.isText)) return false;
  const found = windowElements(meta, el, before, start, oldEnd, tail);
  if (found === null) return false;
  if (el instanceof Y.XmlElement) syncAttrs(el, node);
  setMapped(meta, el, node);
  reconcileWindow(y, el, found.before, found.elements, oldNodes, newNodes, meta);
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

/** Stands for an element whose node is unknown: it matches no node by identity. */
const UNKNOWN = Object.freeze({}) as PMNode;

/**
 * Reconciles the mirrored children of `el` (all of them, or those before its
 * first unloaded one) with the node's, leaving the unloaded ones untouched.
 */
function syncMirrored(y: Y.Doc, el: Y.XmlFragment, node: PMNode, meta: Meta): void {
  const tail = unloadedTail(meta, el);
  const yOld: Y.XmlElement[] = [];
  for (let item = el._start; item !== null && item !== tail; item = item.right) {
    const type = liveType(item);
    if (type instanceof Y.XmlElement) yOld.push(type);
  }
  const oldNodes = yOld.map((c) => {
    const mapped = mappedOf(meta, c);
    return isNode(mapped) ? mapped : UNKNOWN;
  });
  if (el instanceof Y.XmlElement) syncAttrs(el, node);
  setMapped(meta, el, node);
  reconcileWindow(y, el, null, yOld, oldNodes, node.content.content, meta);
}

/**
 * Makes `el` (an element of the node's type, or the root fragment) mirror
 * `node`, keeping the binding's mapping as the binding itself does.
 */
function syncNode(y: Y.Doc, el: Y.XmlFragment, node: PMNode, meta: Meta): void {
  const prev = mappedOf(meta, el);
  if (prev === node) return;
  if (!node.type.inlineContent) {
    if (isNode(prev) ? syncWindow(y, el, prev, node, meta) : syncPairwise(y, el, node, meta)) return;
    // The binding's reconciliation would delete the children not loaded yet.
    if (holdsUnloaded(meta, el)) {
      syncMirrored(y, el, node, meta);
      return;
    }
  }
  updateYFragment(y, el, node, meta);
  if (el instanceof Y.XmlElement) remember(meta, node, el);
}

const installed = new WeakSet<ProsemirrorBinding>();

/**
 * Lets the binding write local changes through `syncNode`, and take the
 * selection it keeps for undo and remote changes from `relativeSelection`.
 * Until the binding has seen shared content (an empty page being seeded) it
 * keeps its own path.
 */
function installFastSync(binding: ProsemirrorBinding): void {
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
 * Transactions the binding makes itself are skipped: their note is never
 * read (a local write sets its own once the fragment is written, and the
 * binding's observer ignores them), and the editor's document is already
 * ahead of the fragment then. Nor are those of a read-only editor: many
 * read-only editors share one document on a canvas, and each would pay for
 * its note on every change of the page.
 */
function noteSelectionBeforeTransactions(binding: ProsemirrorBinding): () => void {
  const note = () => {
    const view = binding.prosemirrorView;
    if (binding.invalidContentError !== null || binding.beforeTransactionSelection !== null || view == null) return;
    // A read-only editor keeps no selection of its own across remote changes (the editor maps it).
    if (!view.editable || insideGuard(binding)) return;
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
