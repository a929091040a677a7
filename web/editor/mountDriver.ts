// Keeps the drawing window of a long page: draws the placeholders that come
// near the screen (visible ones first, in batches cut by time), puts blocks
// that went far from the screen and the selection back as placeholders in
// idle time, and draws everything for find and print.
import type { EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import type { Node as PMNode } from "@tiptap/pm/model";
import { FIRST_BATCH, timeCutBatchSize } from "./mountEstimate";
import {
  progressiveMountKey,
  redrawWindow,
  releaseBlocks,
  type Placeholder,
  type ProgressiveMountOptions,
  type ReleasedBlock,
} from "./mountState";
import { childElements, type PlaceholderRuns } from "./mountRuns";
import { isLoadingInParts, loadWhole } from "./partialLoad";
import { forEachTopBlock, previousTopBlock, selectionNeighbours, topBlockAt, topBlockCount } from "./topLevelBlocks";

export const isMod = (e: KeyboardEvent) => (/Mac|iP(hone|ad)/.test(navigator.platform) ? e.metaKey : e.ctrlKey);

/**
 * The element that scrolls the editor: the nearest ancestor that may scroll
 * and has more content than room (one that grows with its content never
 * scrolls), else the document's scroller.
 */
function findScrollContainer(el: HTMLElement): HTMLElement | null {
  for (let p: HTMLElement | null = el.parentElement; p; p = p.parentElement) {
    const style = getComputedStyle(p);
    if (/(auto|scroll)/.test(style.overflowY) && p.scrollHeight > p.clientHeight) return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

/** The part of the scroll container's box that is on screen. */
function visibleBox(container: HTMLElement | null): { top: number; bottom: number; height: number } {
  const rect = container && container !== document.scrollingElement ? container.getBoundingClientRect() : null;
  const top = Math.max(0, rect ? rect.top : 0);
  const bottom = Math.min(window.innerHeight, rect ? rect.bottom : window.innerHeight);
  return { top, bottom, height: Math.max(0, bottom - top) };
}

/** An element that takes no room (hidden by a collapse): its box says nothing about where it is. */
const takesNoRoom = (r: DOMRect) => r.width === 0 && r.height === 0;

/**
 * The index of the first child whose box reaches below `top` (children stand
 * in order from top to bottom; those taking no room are skipped), by binary search.
 */
function firstReaching(children: ArrayLike<Element>, top: number, boxOf: (el: Element) => DOMRect): number {
  const bottomFrom = (i: number): number => {
    for (let j = i; j < children.length; j++) {
      const r = boxOf(children[j]);
      if (!takesNoRoom(r)) return r.bottom;
    }
    return Infinity;
  };
  let lo = 0;
  let hi = children.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bottomFrom(mid) < top) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Placeholders within this many screen heights above and below the screen are drawn. */
const DRAW_MARGIN = 1.5;
/** Drawn blocks farther than this many screen heights from the screen are put back. */
const KEEP_MARGIN = 4;

/** Blocks drawn beyond which far ones are put back even while keys come. */
const DRAWN_LIMIT = 400;

/** A block drawn or waiting, as the window sees it: its element and the block. */
interface WindowBlock {
  readonly dom: HTMLElement;
  readonly node: PMNode;
  getPos(): number | undefined;
}

export class MountDriver {
  private batch = FIRST_BATCH;
  private lastKey = 0;
  private composing = false;
  private frame: number | null = null;
  private idleHandle: number | null = null;
  private scroller: HTMLElement | null = null;
  private readonly cleanups: (() => void)[] = [];

  constructor(
    private readonly view: EditorView,
    private readonly options: ProgressiveMountOptions,
    private readonly placeholders: ReadonlyMap<HTMLElement, Placeholder>,
    private readonly drawnBlocks: ReadonlyMap<HTMLElement, WindowBlock>,
    private readonly heights: WeakMap<PMNode, number>,
    private readonly runs: PlaceholderRuns,
    private readonly onDrawn: (state: EditorState) => void,
  ) {
    const onScroll = () => this.scheduleFrame();
    const onResize = () => {
      this.scroller = null;
      this.scheduleFrame();
    };
    const onKey = (e: KeyboardEvent) => {
      this.lastKey = Date.now();
      if (isMod(e) && (e.key === "f" || e.key === "p")) this.releaseAll();
      else if (e.target instanceof Node && view.dom.contains(e.target)) this.resume();
    };
    const onPointer = () => this.resume();
    const onPrint = () => this.releaseAll();
    const onPrinted = () => this.resume();
    const onCompStart = () => (this.composing = true);
    const onCompEnd = () => (this.composing = false);
    window.addEventListener("scroll", onScroll, { capture: true, passive: true });
    window.addEventListener("resize", onResize);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("beforeprint", onPrint);
    window.addEventListener("afterprint", onPrinted);
    view.dom.addEventListener("pointerdown", onPointer);
    view.dom.addEventListener("compositionstart", onCompStart);
    view.dom.addEventListener("compositionend", onCompEnd);
    this.cleanups.push(
      () => window.removeEventListener("scroll", onScroll, { capture: true }),
      () => window.removeEventListener("resize", onResize),
      () => window.removeEventListener("keydown", onKey, true),
      () => window.removeEventListener("beforeprint", onPrint),
      () => window.removeEventListener("afterprint", onPrinted),
      () => view.dom.removeEventListener("pointerdown", onPointer),
      () => view.dom.removeEventListener("compositionstart", onCompStart),
      () => view.dom.removeEventListener("compositionend", onCompEnd),
    );
    // The view may come after the first load (the binding loads while the view is being built).
    runs.flush();
    if (this.active) this.scheduleFrame();
  }

  private get state() {
    return progressiveMountKey.getState(this.view.state);
  }

  private get active(): boolean {
    return this.state?.active ?? false;
  }

  /** Where a top-level element stands; a placeholder inside a run, where its block would. */
  private readonly boxOf = (el: Element): DOMRect => {
    const pv = this.placeholders.get(el as HTMLElement);
    return pv ? this.runs.box(pv) : el.getBoundingClientRect();
  };

  update(view: EditorView, prev: EditorState): void {
    this.runs.flush();
    this.onDrawn(view.state);
    if (!this.active) return;
    // Just armed: the first screen may reach past the blocks mounted at first.
    if (!progressiveMountKey.getState(prev)?.active) this.scheduleFrame();
    if (view.state.doc !== prev.doc || !view.state.selection.eq(prev.selection)) this.scheduleIdle();
  }

  releaseAll(): void {
    if (!this.active || this.view.isDestroyed) return;
    // Find and print need every block: the rest of a page loaded in parts comes first.
    loadWhole(this.view);
    this.view.dispatch(releaseBlocks(this.view.state.tr, "all"));
  }

  /** After a full release, the user is back to the page: the window is kept again. */
  private resume(): void {
    if (!this.state?.held || this.view.isDestroyed) return;
    this.view.dispatch(redrawWindow(this.view.state.tr, [], [], true));
    this.scheduleIdle();
  }

  /** The engine's find reached a placeholder: draw it with its neighbours and keep it where its placeholder was. */
  revealFound(found: Placeholder): void {
    if (this.view.isDestroyed) return;
    const before = found.dom.getBoundingClientRect().top;
    const pos = found.getPos();
    if (pos === undefined) return;
    const { doc } = this.view.state;
    const centre = topBlockAt(doc.resolve(pos));
    const deferred = this.state?.deferred;
    const near: ReleasedBlock[] = [];
    if (centre && deferred) {
      let b = centre;
      for (let i = 0; i < this.options.selectionMargin; i++) b = previousTopBlock(doc, b) ?? b;
      let after = 0;
      forEachTopBlock(doc, b, (x) => {
        if (x.pos > centre.pos) after++;
        const id = x.node.attrs.id;
        if (typeof id === "string" && deferred.has(id)) near.push(x);
        return after < this.options.selectionMargin;
      });
    }
    this.view.dispatch(redrawWindow(this.view.state.tr, near, []));
    const el = this.view.nodeDOM(pos) as HTMLElement | null;
    const container = this.scrollContainer();
    if (el && container) container.scrollTop += el.getBoundingClientRect().top - before;
  }

  private scrollContainer(): HTMLElement | null {
    if (!this.scroller || !this.scroller.contains(this.view.dom)) this.scroller = findScrollContainer(this.view.dom as HTMLElement);
    return this.scroller;
  }

  private scheduleFrame(): void {
    if (this.frame !== null || !this.active) return;
    const raf = globalThis.requestAnimationFrame ?? ((cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
    this.frame = raf(() => {
      this.frame = null;
      this.drawVisible();
      if (this.frame === null) this.view.dom.removeAttribute("data-drawing");
    }) as unknown as number;
    // While set, placeholders near the screen are still to be drawn.
    this.view.dom.setAttribute("data-drawing", "");
  }

  /**
   * Runs one change of the drawn set and keeps the page still: the block at
   * the top of the screen stays where it was, whatever changed above it.
   * Returns how long it took, layout included.
   */
  private redraw(release: readonly WindowBlock[], defer: readonly WindowBlock[]): number {
    const started = performance.now();
    const container = this.scrollContainer();
    const box = visibleBox(container);
    const anchor = this.anchorAt(box.top);
    const anchorTop = anchor?.getBoundingClientRect().top;
    for (const b of defer) {
      const r = b.dom.getBoundingClientRect();
      const after = b.dom.nextElementSibling;
      const next = after ? this.boxOf(after) : undefined;
      const height = next && !takesNoRoom(next) && next.top > r.top ? next.top - r.top : r.height;
      if (height > 0) this.heights.set(b.node, height);
    }
    const [released, deferred] = this.locate([...release, ...defer], release.length);
    if (released.length + deferred.length === 0) return 0;
    this.view.dispatch(redrawWindow(this.view.state.tr, released, deferred));
    if (anchor && anchorTop !== undefined && container && anchor.isConnected) {
      const shift = anchor.getBoundingClientRect().top - anchorTop;
      if (Math.abs(shift) >= 0.5) container.scrollTop += shift;
    }
    const took = performance.now() - started;
    this.batch = timeCutBatchSize(this.batch, released.length + deferred.length, took, topBlockCount(this.view.state.doc));
    return took;
  }

  /** The top-level element at the top of the screen, unless it is itself about to be redrawn. */
  private anchorAt(top: number): HTMLElement | null {
    for (const group of Array.from(this.view.dom.children)) {
      const g = group.getBoundingClientRect();
      if (g.bottom < top) continue;
      const children = childElements(group);
      const i = firstReaching(children, top, this.boxOf);
      for (let j = i; j < children.length; j++) {
        const el = children[j] as HTMLElement;
        if (!this.placeholders.has(el)) return el;
      }
    }
    return null;
  }

  /** Draws the placeholders within 1.5 screen heights of the scroll container's box, nearest the screen first, a batch per frame. */
  private drawVisible(): void {
    if (!this.active || this.view.isDestroyed) return;
    const box = visibleBox(this.scrollContainer());
    const top = box.top - DRAW_MARGIN * box.height;
    const bottom = box.bottom + DRAW_MARGIN * box.height;
    const found: { pv: Placeholder; distance: number; order: number }[] = [];
    for (const group of Array.from(this.view.dom.children)) {
      const g = group.getBoundingClientRect();
      if (g.bottom < top || g.top > bottom) continue;
      const children = childElements(group);
      for (let i = firstReaching(children, top, this.boxOf); i < children.length; i++) {
        const r = this.boxOf(children[i]);
        if (takesNoRoom(r)) continue;
        if (r.top > bottom) break;
        const pv = this.placeholders.get(children[i] as HTMLElement);
        if (!pv) continue;
        const distance = r.bottom < box.top ? box.top - r.bottom : r.top > box.bottom ? r.top - box.bottom : 0;
        found.push({ pv, distance, order: found.length });
      }
    }
    // A fast scroll draws faster than idle time puts back: past the limit, far blocks go back in the same change.
    const far = this.drawnBlocks.size > DRAWN_LIMIT && !this.state?.held ? this.farBlocks() : [];
    if (found.length === 0 && far.length === 0) {
      this.scheduleIdle();
      return;
    }
    const batch = found.sort((a, b) => a.distance - b.distance || a.order - b.order).slice(0, this.batch);
    this.redraw(batch.sort((a, b) => a.order - b.order).map((f) => f.pv), far.slice(0, this.batch));
    if (found.length > batch.length || far.length > this.batch) this.scheduleFrame();
    else this.scheduleIdle();
  }

  /**
   * Positions of blocks given in page order (the first `releasing` of them,
   * then the rest): from the first one's position, a walk over the following
   * top-level blocks until all are met.
   */
  private locate(blocks: readonly WindowBlock[], releasing: number): [ReleasedBlock[], ReleasedBlock[]] {
    const released: ReleasedBlock[] = [];
    const deferred: ReleasedBlock[] = [];
    if (blocks.length === 0) return [released, deferred];
    const { doc } = this.view.state;
    const role = new Map<PMNode, boolean>();
    let first: number | undefined;
    blocks.forEach((b, i) => {
      role.set(b.node, i < releasing);
      const pos = b.getPos();
      if (pos !== undefined && (first === undefined || pos < first)) first = pos;
    });
    if (first === undefined) return [released, deferred];
    forEachTopBlock(doc, topBlockAt(doc.resolve(Math.min(first, doc.content.size))), (b) => {
      const r = role.get(b.node);
      if (r !== undefined) {
        (r ? released : deferred).push(b);
        role.delete(b.node);
      }
      return role.size > 0;
    });
    return [released, deferred];
  }

  private scheduleIdle(): void {
    if (!this.options.idle || this.idleHandle !== null || !this.active) return;
    const run = (deadline: { timeRemaining(): number }) => {
      this.idleHandle = null;
      this.idleStep(deadline);
    };
    if (typeof requestIdleCallback === "function") {
      this.idleHandle = requestIdleCallback(run, { timeout: 120 });
    } else {
      this.idleHandle = setTimeout(() => {
        const start = performance.now();
        run({ timeRemaining: () => Math.max(0, this.options.chunkMs + 5 - (performance.now() - start)) });
      }, 16) as unknown as number;
    }
  }

  /** The drawn top-level blocks far from the screen and from the selection, in page order. */
  private farBlocks(): WindowBlock[] {
    const box = visibleBox(this.scrollContainer());
    if (box.height === 0) return [];
    const top = box.top - KEEP_MARGIN * box.height;
    const bottom = box.bottom + KEEP_MARGIN * box.height;
    const near = new Set<PMNode>();
    selectionNeighbours(this.view.state, this.options.selectionMargin, (b) => near.add(b.node));
    const focused = document.activeElement;
    const out: { b: WindowBlock; top: number }[] = [];
    for (const b of this.drawnBlocks.values()) {
      if (b.dom.parentElement?.parentElement !== this.view.dom || near.has(b.node)) continue;
      if (focused && b.dom.contains(focused) && focused !== this.view.dom) continue;
      const r = b.dom.getBoundingClientRect();
      if (takesNoRoom(r) || (r.bottom >= top && r.top <= bottom)) continue;
      out.push({ b, top: r.top });
    }
    return out.sort((x, y) => x.top - y.top).map((x) => x.b);
  }

  /** Puts far blocks back as placeholders, a batch at a time, while the page is not being typed in or scrolled into new parts. */
  private idleStep(deadline: { timeRemaining(): number }): void {
    if (!this.active || this.view.isDestroyed || this.state?.held) return;
    // While the page's blocks still come in, each batch's placeholders are
    // laid out by the frame after it; measuring the drawn blocks here would lay
    // them out in a task of its own beside the batch. The last batch's change
    // asks for this step again.
    if (isLoadingInParts(this.view.state)) return;
    // Waits for a pause in typing, unless keys (paging down, say) keep drawing more than the window holds.
    const typing = Date.now() - this.lastKey < 250 && this.drawnBlocks.size <= DRAWN_LIMIT;
    if (this.composing || typing || this.frame !== null) {
      this.scheduleIdle();
      return;
    }
    const container = this.scrollContainer();
    const atBottom = container ? container.scrollHeight - container.scrollTop - container.clientHeight <= 4 : false;
    let more = false;
    do {
      const far = this.farBlocks();
      if (far.length === 0) break;
      const batch = far.length > this.batch ? far.slice(0, this.batch) : far;
      more = far.length > batch.length;
      this.redraw([], batch);
    } while (more && deadline.timeRemaining() > 5);
    if (atBottom && container) container.scrollTop = container.scrollHeight;
    if (more) this.scheduleIdle();
  }

  destroy(): void {
    for (const c of this.cleanups) c();
    if (this.idleHandle !== null) {
      if (typeof cancelIdleCallback === "function") cancelIdleCallback(this.idleHandle);
      clearTimeout(this.idleHandle);
    }
    if (this.frame !== null) (globalThis.cancelAnimationFrame ?? clearTimeout)(this.frame);
  }
}
