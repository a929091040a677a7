// Loads a long page's block list in parts: the binding's first load builds
// only the first screenful of the page's block group from the Yjs fragment,
// and binding transactions append the rest in batches cut by time, so no
// task of the open builds 20,000 blocks at once.
//
// While a group is partly loaded, the editor's document mirrors a prefix of
// the group's children; the fragment keeps every block. What keeps that safe:
// - local writes (`fastSync.ts`) treat the unloaded children as an untouched
//   tail: windows end at the first unloaded element, and nothing falls back to
//   the binding's whole-fragment reconciliation, which would delete them;
// - any change of the fragment from elsewhere (a peer, another editor of the
//   same page, undo) ends the load: the binding then builds the group whole;
// - whatever reads or moves over the whole document (select-all, copy, cut,
//   drags, keys that move to the page's ends, find and print) loads the rest
//   first, in one go.
// The appended blocks are deferred by progressive mounting (their ids are in
// its plan from the first load), so they come as placeholders.
//
// A page may also be taken while its stored pieces are still coming in
// (`docLoading`): then only children that no piece to come changes are
// loaded, the last child is never loaded before the whole page is in, and a
// piece that only adds to or changes the unloaded tail is no change for the
// editor at all. A piece that touches a loaded child (which the document
// manager's plan rules out) ends the load as any other change does.
import { Extension } from "@tiptap/core";
import { Slice, type Fragment, type Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { ySyncPluginKey, type ProsemirrorBinding } from "@tiptap/y-tiptap";
import * as Y from "yjs";
import { insideGuard } from "./binding";
import { LOADING, LOADING_MORE, type LoadingMeta } from "./mountState";
import { docLoading, type DocLoading } from "@/content/doc-loading";
import { STORAGE } from "@/content/origins";
import { liveType } from "./mirrorIndex";
import { dispatchWithoutScrollKeeping } from "./scrollKeeping";

export interface PartialLoadOptions {
  /** Groups with more children than this are loaded in parts. */
  minBlocks: number;
  /** Blocks of the first load (about a window of them). */
  firstBlocks: number;
  /** Blocks from the start that are drawn as they come; those after them come deferred (at least `firstBlocks`). */
  drawnBlocks: number;
}

/** The options of a page's partial load for progressive mounting's options. */
export function partialLoadOptions(mount: { minBlocks: number; loadInPartsFrom: number; initialBlocks: number }, windowHeight?: number): PartialLoadOptions {
  // The first part fills the window; the rest of the first screenful comes with the first batch, drawn.
  const window = Math.ceil((windowHeight ?? 900) / 32) + 4;
  return {
    minBlocks: Math.max(mount.minBlocks, mount.loadInPartsFrom),
    firstBlocks: Math.min(mount.initialBlocks, window),
    drawnBlocks: mount.initialBlocks,
  };
}

/**
 * A batch of appended blocks aims at this long: its dispatch and the work of
 * the frame that draws it. One batch and its drawing fit a frame, and leave
 * room beside a pause of the engine's garbage collector, which the batches'
 * allocations bring on while the page loads (20-30 ms on a 20,000-block page).
 */
const BATCH_BUDGET_MS = 12;
/** A batch grows at most this much over the one before: the same batch can take half as long again the next time. */
const BATCH_GROWTH = 1.5;
const FIRST_BATCH = 100;
const MAX_BATCH = 4000;

/** The internals of the binding this uses (the same steps its own first load takes). */
interface BindingInternals {
  createDocumentContent(): Fragment;
  projectionError: Error | null;
  updateInvalidContentError(): Error | null;
  notifyInvalidContent(error: Error | null): void;
  _observeFunction: (events: Y.YEvent<Y.XmlFragment>[], tr: Y.Transaction) => void;
}

type Mapping = Map<Y.XmlFragment, PMNode | PMNode[]>;

interface Loading {
  readonly group: Y.XmlElement;
  /** The first unloaded child's item: the document's group mirrors the live children before it. */
  next: Y.Item;
  batch: number;
  timer: ReturnType<typeof setTimeout> | null;
  /** A batch was appended and the frame that draws it is still to come. */
  framePending: boolean;
  /** The stored pieces still coming in, while they do. */
  arriving: DocLoading | null;
  /** Blocks from the start drawn as they come (those after them are deferred). */
  drawnBlocks: number;
  /** Children loaded so far. */
  loaded: number;
  /** Taken while pieces were coming in: blocks came that the first load did not know of. */
  readonly grew: boolean;
  stopArriving: (() => void) | null;
}

const loads = new WeakMap<ProsemirrorBinding, Loading>();

/** Meta of a batch's transaction: the blocks it appends. */
const APPENDED = "partialLoadAppended";

/**
 * True when `tr` is a batch of the load whose blocks fit the schema. The
 * document before them was checked when it came, so the whole need not be.
 */
export function appendedBlocksFit(tr: Transaction): boolean {
  const blocks = tr.getMeta(APPENDED) as Fragment | undefined;
  if (!blocks || tr.doc.childCount === 0) return false;
  try {
    blocks.forEach((b) => b.check());
    return tr.doc.child(0).type.validContent(blocks);
  } catch {
    return false;
  }
}

/**
 * The first unloaded child of `el` while `el` is a partly loaded group of the
 * binding; null when every child of `el` is mirrored.
 */
export function unloadedTail(binding: ProsemirrorBinding, el: Y.XmlFragment): Y.Item | null {
  const load = loads.get(binding);
  return load && load.group === el ? load.next : null;
}

/** True while `el` holds unloaded children, itself or below (the fragment's root then). */
export function holdsUnloaded(binding: ProsemirrorBinding, el: Y.XmlFragment): boolean {
  const load = loads.get(binding);
  return load !== undefined && (load.group === el || el === binding.type);
}

/** True while the editor's page is still being loaded in parts. */
export function isLoadingInParts(state: EditorState): boolean {
  const binding = ySyncPluginKey.getState(state)?.binding;
  return binding !== undefined && loads.has(binding);
}

/**
 * The next `count` live elements from `item` on, and the item after them
 * (null at the end). While pieces are `arriving`, it stops before an element
 * a piece to come changes, after an item a piece inserts after, and before
 * the group's last element.
 */
function takeElements(item: Y.Item | null, count: number, arriving: DocLoading | null = null): { els: Y.XmlElement[]; next: Y.Item | null } {
  const els: Y.XmlElement[] = [];
  let at = item;
  const coming = arriving !== null && !arriving.whole ? arriving : null;
  for (; at !== null && els.length < count; at = at.right) {
    const type = liveType(at);
    if (coming && type instanceof Y.XmlElement && coming.blocked(at)) break;
    if (type instanceof Y.XmlElement) els.push(type);
    if (coming && coming.insertsAfter(at)) {
      at = at.right;
      break;
    }
  }
  while (at !== null && !(liveType(at) instanceof Y.XmlElement)) at = at.right;
  if (coming && at === null && els.length > 0) {
    // The group's last element may still grow: it waits for the whole page.
    at = els.pop()!._item;
  }
  return { els, next: at };
}

/**
 * The binding's own build of the document, with the group's children limited
 * to `els` (the element's list is read through `toArray`, shadowed meanwhile).
 * Maps the new nodes as the binding does.
 */
function buildWith(binding: ProsemirrorBinding, group: Y.XmlElement, els: Y.XmlElement[]): { content: Fragment; fits: boolean } {
  const inner = binding as unknown as BindingInternals;
  const own = group as unknown as { toArray: () => unknown[] };
  (binding.mapping as unknown as Mapping).delete(group);
  own.toArray = () => els;
  try {
    const content = inner.createDocumentContent();
    return { content, fits: inner.projectionError === null };
  } finally {
    delete (own as { toArray?: unknown }).toArray;
  }
}

/** The fragment's only child when it is a block group long enough to load in parts (or to become so while its pieces come in). */
function longGroup(root: Y.XmlFragment, options: PartialLoadOptions): Y.XmlElement | null {
  if (root.length !== 1) return null;
  const group = root.get(0);
  if (!(group instanceof Y.XmlElement) || group.nodeName !== "blockGroup") return null;
  const limit = Math.max(options.minBlocks, options.firstBlocks);
  const arriving = docLoading(root.doc);
  if (group.length <= limit && !(arriving && arriving.groupChildren > limit)) return null;
  return group;
}

/**
 * True when the first screenful of a page whose pieces are still coming in
 * can be loaded now: the page will be long, and its first blocks (those
 * drawn at once, and one more) are in and changed by no piece to come.
 */
export function firstScreenIn(fragment: Y.XmlFragment, arriving: DocLoading, options: PartialLoadOptions): boolean {
  if (arriving.unsettled || longGroup(fragment, options) === null) return false;
  const group = fragment.get(0) as Y.XmlElement;
  const { els } = takeElements(group._start, Math.max(options.drawnBlocks, options.firstBlocks) + 1, arriving);
  return els.length > Math.max(options.drawnBlocks, options.firstBlocks);
}

/** How many of the group's first children can be loaded now, while pieces of the page are still `arriving`. */
export function settledChildren(fragment: Y.XmlFragment, arriving: DocLoading): number {
  const group = fragment.length === 1 ? fragment.get(0) : null;
  return group instanceof Y.XmlElement ? takeElements(group._start, Infinity, arriving).els.length : 0;
}

/** True when `fragment` is a page that loads in parts. */
export function loadsInParts(fragment: Y.XmlFragment, options: PartialLoadOptions): boolean {
  return longGroup(fragment, options) !== null;
}

/** Ids of a group's children from `from` on, read ahead of the editor; forgotten at the document's next transaction. */
const idsAhead = new WeakMap<Y.XmlElement, { from: number; ids: Set<string> }>();

/** Children read between two looks at the clock while reading ahead. */
const READ_STRIDE = 256;
/** Reading ahead gives the page a turn after about this long. */
const READ_SLICE_MS = 8;

/**
 * Reads the ids of `group`'s children from `from` on into `ids`; with
 * `pause`, gives a turn whenever a slice took long enough and stops (false)
 * when `pause` says so after it.
 */
async function readIds(group: Y.XmlElement, from: number, ids: Set<string>, pause?: () => Promise<boolean>): Promise<boolean> {
  let index = 0;
  let read = 0;
  let slice = performance.now();
  for (let item: Y.Item | null = group._start; item !== null; item = item.right) {
    if (pause && ++read % READ_STRIDE === 0 && performance.now() - slice > READ_SLICE_MS) {
      if (!(await pause())) return false;
      slice = performance.now();
    }
    const type = liveType(item);
    if (!(type instanceof Y.XmlElement)) continue;
    if (index++ < from) continue;
    const id = type.getAttribute("id");
    if (typeof id === "string" && id) ids.add(id);
  }
  return true;
}

/** The ids of `group`'s children from `from` on, as a set of the caller's own (read ahead, else now). */
function idsFrom(group: Y.XmlElement, from: number): Set<string> {
  const ahead = idsAhead.get(group);
  if (ahead && ahead.from === from) {
    idsAhead.delete(group);
    return ahead.ids;
  }
  const ids = new Set<string>();
  // Without a pause the read never waits: it is done when this returns.
  void readIds(group, from, ids);
  return ids;
}

/**
 * Reads what a long page's first load needs from the whole group (the ids
 * of the blocks that come deferred) now, in slices with a `turn` between, so
 * the task that makes the editor does not. Kept until the document's next
 * transaction; a transaction while it reads, or `stopped`, leaves nothing
 * read (the first load then reads the ids itself).
 */
export async function readAheadForLoad(
  fragment: Y.XmlFragment,
  options: PartialLoadOptions,
  turn: () => Promise<void>,
  stopped: () => boolean,
): Promise<void> {
  const group = longGroup(fragment, options);
  const doc = fragment.doc;
  if (!group || !doc) return;
  const from = Math.max(options.drawnBlocks, options.firstBlocks);
  let changed = false;
  const forget = () => {
    changed = true;
    idsAhead.delete(group);
    doc.off("afterTransaction", forget);
  };
  doc.on("afterTransaction", forget);
  const ids = new Set<string>();
  const read = await readIds(group, from, ids, async () => {
    await turn();
    return !changed && !stopped();
  });
  if (read && !changed) idsAhead.set(group, { from, ids });
  else doc.off("afterTransaction", forget);
}

function noteMirrored(binding: ProsemirrorBinding, group: Y.XmlElement, doc: PMNode): void {
  const mapping = binding.mapping as unknown as Mapping;
  mapping.set(group, doc.child(0));
  mapping.set(binding.type, doc);
}

/** The binding's first load, of the first screenful only; false when the page is not one to load in parts. */
function loadFirstPart(binding: ProsemirrorBinding, view: EditorView, options: PartialLoadOptions): boolean {
  const group = longGroup(binding.type, options);
  if (group === null || binding.invalidContentError !== null) return false;
  const arriving = docLoading(binding.doc);
  if (arriving?.unsettled) return false;
  const first = takeElements(group._start, options.firstBlocks, arriving);
  if (first.next === null || first.els.length === 0) return false;
  // The blocks after those drawn at once come deferred (placeholders until released).
  const unloaded = idsFrom(group, Math.max(options.drawnBlocks, options.firstBlocks));
  binding.mapping.clear();
  const { content, fits } = buildWith(binding, group, first.els);
  if (!fits || content.childCount !== 1) {
    // Let the binding's own load meet what does not fit, exactly as before.
    binding.mapping.clear();
    return false;
  }
  const load: Loading = {
    group,
    next: first.next,
    batch: FIRST_BATCH,
    timer: null,
    framePending: false,
    arriving,
    drawnBlocks: options.drawnBlocks,
    loaded: first.els.length,
    grew: arriving !== null,
    stopArriving: null,
  };
  // Known as loading before the first part is drawn (the view shows the page as busy).
  loads.set(binding, load);
  let loaded: PMNode | null = null;
  binding.mux(() => {
    const sel = binding.beforeTransactionSelection !== null ? null : view.state.selection;
    const tr = binding._tr.replace(0, view.state.doc.content.size, new Slice(content, 0, 0));
    if (sel) {
      const clamp = (p: number) => Math.min(Math.max(p, 0), tr.doc.content.size);
      tr.setSelection(TextSelection.create(tr.doc, clamp(sel.anchor), clamp(sel.head)));
    }
    tr.setMeta(ySyncPluginKey, { isChangeOrigin: true, binding });
    tr.setMeta(LOADING, { unloaded, growing: arriving !== null } satisfies LoadingMeta);
    // The view showed nothing of the page before: there is no place on screen to keep.
    dispatchWithoutScrollKeeping(view, tr);
    loaded = tr.doc;
  });
  if (loaded === null || view.state.doc.childCount !== 1) {
    loads.delete(binding);
    return true;
  }
  noteMirrored(binding, group, loaded);
  if (arriving) {
    // Each piece in may let more children load; the whole page lets all.
    const quiet = quietTailPieces(binding, load);
    const progress = arriving.onProgress(() => {
      if (arriving.whole) {
        load.stopArriving?.();
        load.stopArriving = null;
        load.arriving = null;
      }
      // Past the first screenful, the rest is loaded once the whole page is in (in fewer, larger batches).
      if (!arriving.whole && load.loaded >= load.drawnBlocks) return;
      nextBatch(binding, view, load);
    });
    load.stopArriving = () => {
      progress();
      quiet();
    };
  }
  return true;
}

/**
 * Keeps the binding's deep observer off during the transactions of stored
 * pieces that only bring or change unloaded children, until the page is
 * whole; answers the stop. With an observer on the fragment, the engine
 * sorts a transaction's events by their path from it, and a path counts the
 * group's children up to the changed block: a piece that goes on with a
 * block begun in the piece before walked every block in so far.
 */
function quietTailPieces(binding: ProsemirrorBinding, load: Loading): () => void {
  const doc = binding.doc;
  const observer = (binding as unknown as BindingInternals)._observeFunction;
  let off = false;
  const before = (tr: Y.Transaction) => {
    if (off || tr.origin !== STORAGE || loads.get(binding) !== load || !onlyTailChanged(binding, load, tr)) return;
    binding.type.unobserveDeep(observer);
    off = true;
  };
  // Right after the observers' turn, which found none on the fragment.
  const after = () => {
    if (!off) return;
    off = false;
    binding.type.observeDeep(observer);
  };
  doc.on("beforeObserverCalls", before);
  doc.on("afterTransaction", after);
  return () => {
    doc.off("beforeObserverCalls", before);
    doc.off("afterTransaction", after);
    after();
  };
}

/** Ends a load (nothing more is appended). */
function endLoad(binding: ProsemirrorBinding, load: Loading): void {
  if (load.timer !== null) clearTimeout(load.timer);
  load.timer = null;
  load.stopArriving?.();
  load.stopArriving = null;
  if (loads.get(binding) === load) loads.delete(binding);
}

/** Appends the next `count` blocks of the group (all of them for Infinity) in one binding transaction; how many it appended. */
function appendBlocks(binding: ProsemirrorBinding, view: EditorView, count: number): number {
  const load = loads.get(binding);
  if (!load || view.isDestroyed) return 0;
  if (load.timer !== null) clearTimeout(load.timer);
  load.timer = null;
  const arriving = load.arriving !== null && !load.arriving.whole ? load.arriving : null;
  const { els, next } = takeElements(load.next, count, arriving);
  if (els.length === 0) {
    if (next === null) endLoad(binding, load);
    else load.next = next;
    return 0;
  }
  const inner = binding as unknown as BindingInternals;
  const { content, fits } = buildWith(binding, load.group, els);
  const blocks = content.childCount === 1 ? content.child(0).content : null;
  if (!fits || blocks === null || blocks.childCount !== els.length) {
    // The rest does not fit the schema: the editor stops taking changes, as the binding's own load would make it.
    endLoad(binding, load);
    inner.notifyInvalidContent(inner.updateInvalidContentError() ?? new RangeError("Shared content does not fit the document schema"));
    return 0;
  }
  const group = view.state.doc.child(0);
  // Blocks that came in after the first load are deferred as they are appended (past the first screenful).
  const more: string[] = [];
  if (load.grew) {
    els.forEach((el, i) => {
      const id = el.getAttribute("id");
      if (load.loaded + i >= load.drawnBlocks && typeof id === "string" && id) more.push(id);
    });
  }
  // The last batch ends the load before it is drawn (the view then shows the page as loaded).
  const last = next === null;
  if (last) endLoad(binding, load);
  let appended: Transaction | null = null;
  binding.mux(() => {
    const tr = binding._tr.insert(1 + group.content.size, blocks);
    tr.setMeta(ySyncPluginKey, { isChangeOrigin: true }).setMeta(APPENDED, blocks);
    if (more.length) tr.setMeta(LOADING_MORE, more);
    // Blocks added after the last one move nothing drawn before them.
    dispatchWithoutScrollKeeping(view, tr);
    appended = tr;
  });
  const doc = (appended as Transaction | null)?.doc;
  if (!doc || view.state.doc.child(0).childCount < group.childCount + blocks.childCount) {
    // Not taken (the editor froze meanwhile): nothing more is appended.
    endLoad(binding, load);
    return 0;
  }
  noteMirrored(binding, load.group, doc);
  load.loaded += els.length;
  if (!last) load.next = next;
  return els.length;
}

/** Loads every block still unloaded, at once (before whatever needs the whole page): pieces still to come are applied first. */
export function loadWhole(view: EditorView): void {
  const binding = ySyncPluginKey.getState(view.state)?.binding;
  const load = binding ? loads.get(binding) : undefined;
  if (!binding || !load || insideGuard(binding)) return;
  if (load.arriving && !load.arriving.whole) load.arriving.finish();
  if (loads.get(binding) === load) appendBlocks(binding, view, Infinity);
}

const raf = (cb: FrameRequestCallback): void => void (globalThis.requestAnimationFrame ?? ((f: FrameRequestCallback) => setTimeout(() => f(0), 16)))(cb);

/** Schedules the next batch, unless one is scheduled or the frame after the last one is still to come. */
function nextBatch(binding: ProsemirrorBinding, view: EditorView, load: Loading): void {
  if (loads.get(binding) === load && load.timer === null && !load.framePending && !view.isDestroyed) load.timer = setTimeout(() => batchStep(binding, view, load), 0);
}

function batchStep(binding: ProsemirrorBinding, view: EditorView, load: Loading): void {
  load.timer = null;
  if (loads.get(binding) !== load || view.isDestroyed) return;
  const started = performance.now();
  const size = load.batch;
  const appended = appendBlocks(binding, view, size);
  const took = performance.now() - started;
  if (loads.get(binding) !== load) return;
  // The frame after a batch lays out what it added, right after it: the
  // batch is sized by both, and the next one comes once that frame is drawn
  // (a timer set in the frame runs after its rendering).
  load.framePending = true;
  const arriving = load.arriving;
  raf(() => {
    const frameAt = performance.now();
    const busyAt = arriving?.busyMs ?? 0;
    setTimeout(() => {
      load.framePending = false;
      // Pieces coming in before the timer are not the frame's.
      const frame = performance.now() - frameAt - ((arriving?.busyMs ?? 0) - busyAt);
      if (appended > 0) {
        const fits = Math.round((size * BATCH_BUDGET_MS) / Math.max(took + frame, 1));
        load.batch = Math.max(50, Math.min(MAX_BATCH, Math.round(size * BATCH_GROWTH), fits));
      }
      // While pieces come in, a batch waits for the next piece, and past the first screenful for the whole page.
      const waits = load.arriving !== null && !load.arriving.whole && (appended === 0 || load.loaded >= load.drawnBlocks);
      if (!waits) nextBatch(binding, view, load);
    }, 0);
  });
}

function scheduleBatches(binding: ProsemirrorBinding, view: EditorView): void {
  const load = loads.get(binding);
  if (!load || load.timer !== null) return;
  // The first part is painted before the rest comes (pieces coming in meanwhile start no batch).
  load.framePending = true;
  raf(() => {
    load.framePending = false;
    nextBatch(binding, view, load);
  });
}

/**
 * True when every change of `tr` (a stored piece coming in) is to children
 * of the group that are not loaded, or inside them; then the children
 * before `load.next` still mirror the group's first live children. Moves
 * `load.next` to a child that came in just before it.
 */
function onlyTailChanged(binding: ProsemirrorBinding, load: Loading, tr: Y.Transaction): boolean {
  const mapping = binding.mapping as unknown as Mapping;
  const group = load.group;
  const root = binding.type;
  const isNew = (item: Y.Item) => item.id.clock >= (tr.beforeState.get(item.id.client) ?? 0);
  /** The group's child holding `type` (itself or an ancestor); null when `type` is not inside the group. */
  const childOf = (type: Y.AbstractType<unknown> | null): Y.AbstractType<unknown> | null => {
    let t = type;
    while (t && t._item && t._item.parent !== group) t = t._item.parent as Y.AbstractType<unknown>;
    return t && t._item && t._item.parent === group ? t : null;
  };
  let first: Y.Item | null = null;
  const check = (item: Y.Item): boolean => {
    const parent = item.parent as Y.AbstractType<unknown> | null;
    if (parent === (root as unknown) || parent === (group as unknown)) {
      if (parent !== (group as unknown) || item.parentSub !== null) return false;
      if (item.right !== null && isNew(item.right)) return true;
      // The first live child after the new run tells where the run is: before a loaded child is a change.
      let right = item.right;
      let passedNext = false;
      while (right !== null && right.deleted) {
        if (right === load.next) passedNext = true;
        right = right.right;
      }
      const before = passedNext || right === load.next;
      if (!before && right !== null && isNew(right)) return true;
      if (!before && right !== null && liveType(right) !== null && mapping.has(liveType(right) as Y.XmlFragment)) return false;
      if (before) {
        // The run came in just before the first unloaded child: it is the tail's start now.
        let start = item;
        while (start.left !== null && isNew(start.left)) start = start.left;
        if (first === null) first = start;
      }
      return true;
    }
    const child = childOf(parent);
    if (child === null) return !isInside(parent, root);
    return !mapping.has(child as Y.XmlFragment);
  };
  for (const [client, after] of tr.afterState) {
    const before = tr.beforeState.get(client) ?? 0;
    if (after <= before) continue;
    const structs = tr.doc.store.clients.get(client);
    if (!structs) continue;
    for (let i = Y.findIndexSS(structs, before); i < structs.length && structs[i].id.clock < after; i++) {
      const struct = structs[i];
      if (struct instanceof Y.Item && !check(struct)) return false;
    }
  }
  let ok = true;
  Y.iterateDeletedStructs(tr, tr.deleteSet, (struct) => {
    if (!ok || !(struct instanceof Y.Item) || isNew(struct)) return;
    const parent = struct.parent as Y.AbstractType<unknown> | null;
    if (parent === (root as unknown)) ok = false;
    else if (parent === (group as unknown)) {
      const type = liveTypeOf(struct);
      if (struct.parentSub !== null || (type !== null && mapping.has(type as Y.XmlFragment))) ok = false;
    } else {
      const child = childOf(parent);
      if (child !== null && mapping.has(child as Y.XmlFragment)) ok = false;
      else if (child === null && isInside(parent, root)) ok = false;
    }
  });
  if (!ok) return false;
  if (first !== null) load.next = first;
  if (load.next.deleted) {
    // A deleted item may be merged away after this: the next live child stands for the tail.
    let at: Y.Item | null = load.next;
    while (at !== null && !(liveType(at) instanceof Y.XmlElement)) at = at.right;
    if (at === null) return false;
    load.next = at;
  }
  return true;
}

/** The type a (possibly deleted) item held. */
function liveTypeOf(item: Y.Item): Y.AbstractType<unknown> | null {
  return item.content instanceof Y.ContentType ? item.content.type : null;
}

function isInside(type: Y.AbstractType<unknown> | null, root: Y.XmlFragment): boolean {
  for (let t = type; t; t = (t._item?.parent as Y.AbstractType<unknown> | undefined) ?? null) if (t === (root as unknown)) return true;
  return false;
}

/**
 * Makes the binding's first load of `view` load a long block group in parts,
 * and any change of the fragment made elsewhere end that load. Called as the
 * binding's plugin view starts, before the binding loads.
 */
export function installPartialLoad(binding: ProsemirrorBinding, view: EditorView, options: PartialLoadOptions): void {
  const inner = binding as unknown as BindingInternals;
  const observe = inner._observeFunction;
  inner._observeFunction = (events, tr) => {
    const load = loads.get(binding);
    // A stored piece that only brings unloaded children is not the editor's concern.
    if (load && tr.origin === STORAGE && onlyTailChanged(binding, load, tr)) return;
    if (load && !insideGuard(binding)) {
      // The binding builds the group whole from the fragment, its loaded blocks kept.
      endLoad(binding, load);
      (binding.mapping as unknown as Mapping).delete(load.group);
      (binding.mapping as unknown as Mapping).delete(binding.type);
    }
    observe(events, tr);
  };
  const firstLoad = binding._forceRerender;
  binding._forceRerender = function forceRerender(this: ProsemirrorBinding) {
    binding._forceRerender = firstLoad;
    if (loadFirstPart(binding, view, options)) scheduleBatches(binding, view);
    else firstLoad.call(binding);
  };
}

/** Stops appending when the editor goes (nothing was written; the fragment keeps every block). */
function stopLoading(view: EditorView): void {
  const binding = ySyncPluginKey.getState(view.state)?.binding;
  const load = binding ? loads.get(binding) : undefined;
  if (!binding || !load) return;
  endLoad(binding, load);
}

/** Keys that move to, or act on, the whole page: the rest is loaded first. Typing and arrows within the loaded part are not. */
function needsWholePage(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return true;
  return event.key === "End" || event.key === "Home" || event.key === "PageDown" || event.key === "PageUp" || event.key === "ArrowDown";
}

const partialLoadKey = new PluginKey("partialLoad");

/** Loads the rest of the page before select-all, copy, cut, drags and moves to the page's ends. */
export const PartialLoadGuard = Extension.create({
  name: "partialLoadGuard",
  priority: 10000,
  addProseMirrorPlugins: () => [
    new Plugin({
      key: partialLoadKey,
      props: {
        // Busy until the whole page is in the editor.
        attributes: (state): Record<string, string> => (isLoadingInParts(state) ? { "aria-busy": "true" } : {}),
        handleKeyDown(view, event) {
          if (isLoadingInParts(view.state) && needsWholePage(event)) loadWhole(view);
          return false;
        },
        handleDOMEvents: {
          copy: (view) => (loadWhole(view), false),
          cut: (view) => (loadWhole(view), false),
          dragstart: (view) => (loadWhole(view), false),
          beforeinput: (view, event) => {
            // The engine's own whole-page commands (a menu's select-all, say).
            if ((event as InputEvent).inputType === "selectAll") loadWhole(view);
            return false;
          },
        },
      },
      view: (view) => ({ destroy: () => stopLoading(view) }),
    }),
  ],
});
