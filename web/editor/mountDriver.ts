// Mounts deferred blocks of a long page: those scrolled near the screen, the
// next batch in idle time, and everything on the keys that need the whole page.
import type { EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { FIRST_BATCH, nextBatchSize } from "./mountEstimate";
import {
  progressiveMountKey,
  releaseBlocks,
  releaseFound,
  type Placeholder,
  type ProgressiveMountOptions,
  type ReleasedBlock,
} from "./mountState";
import { forEachTopBlock, topBlockAt, topBlockCount } from "./topLevelBlocks";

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
function firstReaching(children: HTMLCollection, top: number): number {
  const bottomFrom = (i: number): number => {
    for (let j = i; j < children.length; j++) {
      const r = children[j].getBoundingClientRect();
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
    private readonly onDrawn: (state: EditorState) => void,
  ) {
    const onScroll = () => this.scheduleVisible();
    const onResize = () => {
      this.scroller = null;
      this.scheduleVisible();
    };
    const onKey = (e: KeyboardEvent) => {
      this.lastKey = Date.now();
      if (isMod(e) && (e.key === "f" || e.key === "p")) this.releaseAll();
    };
    const onPrint = () => this.releaseAll();
    const onCompStart = () => (this.composing = true);
    const onCompEnd = () => (this.composing = false);
    window.addEventListener("scroll", onScroll, { capture: true, passive: true });
    window.addEventListener("resize", onResize);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("beforeprint", onPrint);
    view.dom.addEventListener("compositionstart", onCompStart);
    view.dom.addEventListener("compositionend", onCompEnd);
    this.cleanups.push(
      () => window.removeEventListener("scroll", onScroll, { capture: true }),
      () => window.removeEventListener("resize", onResize),
      () => window.removeEventListener("keydown", onKey, true),
      () => window.removeEventListener("beforeprint", onPrint),
      () => view.dom.removeEventListener("compositionstart", onCompStart),
      () => view.dom.removeEventListener("compositionend", onCompEnd),
    );
    // The view may come after the first load (the binding loads while the view is being built).
    if (this.active) {
      this.scheduleIdle();
      this.scheduleVisible();
    }
  }

  private get active(): boolean {
    return progressiveMountKey.getState(this.view.state)?.active ?? false;
  }

  update(view: EditorView, prev: EditorState): void {
    this.onDrawn(view.state);
    if (!this.active) return;
    this.scheduleIdle();
    // Just armed: the first screen may reach past the blocks mounted at first.
    if (!progressiveMountKey.getState(prev)?.active) this.scheduleVisible();
  }

  releaseAll(): void {
    if (this.active && !this.view.isDestroyed) this.view.dispatch(releaseBlocks(this.view.state.tr, "all"));
  }

  /** The engine's find reached a placeholder: mount everything and keep the found block where its placeholder was. */
  revealFound(found: Placeholder): void {
    if (this.view.isDestroyed) return;
    const before = found.dom.getBoundingClientRect().top;
    const pos = found.getPos();
    this.releaseAll();
    if (pos === undefined) return;
    const el = this.view.nodeDOM(pos) as HTMLElement | null;
    const container = this.scrollContainer();
    if (el && container) container.scrollTop += el.getBoundingClientRect().top - before;
  }

  private scrollContainer(): HTMLElement | null {
    if (!this.scroller || !this.scroller.contains(this.view.dom)) this.scroller = findScrollContainer(this.view.dom as HTMLElement);
    return this.scroller;
  }

  private scheduleVisible(): void {
    if (this.frame !== null || !this.active) return;
    const raf = globalThis.requestAnimationFrame ?? ((cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
    this.frame = raf(() => {
      this.frame = null;
      this.releaseVisible();
    }) as unknown as number;
  }

  /** Releases the placeholders within 1.5 screen heights of the scroll container's box. */
  private releaseVisible(): void {
    if (!this.active || this.view.isDestroyed) return;
    const box = visibleBox(this.scrollContainer());
    const top = box.top - 1.5 * box.height;
    const bottom = box.bottom + 1.5 * box.height;
    const found: Placeholder[] = [];
    for (const group of Array.from(this.view.dom.children)) {
      const g = group.getBoundingClientRect();
      if (g.bottom < top || g.top > bottom) continue;
      const children = group.children;
      for (let i = firstReaching(children, top); i < children.length; i++) {
        const r = children[i].getBoundingClientRect();
        if (takesNoRoom(r)) continue;
        if (r.top > bottom) break;
        const pv = this.placeholders.get(children[i] as HTMLElement);
        if (pv) found.push(pv);
      }
    }
    if (found.length === 0) return;
    const blocks = this.locate(found);
    if (blocks.length > 0) this.view.dispatch(releaseFound(this.view.state.tr, blocks, false));
  }

  /**
   * Positions of placeholders that stand together: the first one's position,
   * then a walk over the following top-level blocks until all are met.
   */
  private locate(found: Placeholder[]): ReleasedBlock[] {
    const { doc } = this.view.state;
    const first = found[0].getPos();
    if (first === undefined) return [];
    const wanted = new Set(found.map((pv) => pv.node));
    const out: ReleasedBlock[] = [];
    forEachTopBlock(doc, topBlockAt(doc.resolve(first)), (b) => {
      if (wanted.delete(b.node)) out.push(b);
      return wanted.size > 0;
    });
    return out;
  }

  private scheduleIdle(): void {
    if (!this.options.idle || this.idleHandle !== null) return;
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

  /** The next `count` deferred blocks from the idle cursor; `end` when the walk reached the end of the page. */
  private nextDeferred(count: number): { blocks: ReleasedBlock[]; cursor: number; end: boolean } {
    const { doc } = this.view.state;
    const s = progressiveMountKey.getState(this.view.state)!;
    const blocks: ReleasedBlock[] = [];
    let cursor = s.cursor;
    let end = true;
    forEachTopBlock(doc, topBlockAt(doc.resolve(Math.min(s.cursor, doc.content.size))), (b) => {
      if (blocks.length >= count) {
        end = false;
        return false;
      }
      const id = b.node.attrs.id;
      if (typeof id === "string" && s.deferred.has(id)) blocks.push(b);
      cursor = b.pos + b.node.nodeSize;
    });
    return { blocks, cursor, end };
  }

  private idleStep(deadline: { timeRemaining(): number }): void {
    if (!this.active || this.view.isDestroyed) return;
    if (this.composing || Date.now() - this.lastKey < 250) {
      this.scheduleIdle();
      return;
    }
    const container = this.scrollContainer();
    const atBottom = container ? container.scrollHeight - container.scrollTop - container.clientHeight <= 4 : false;
    do {
      const started = performance.now();
      const next = this.nextDeferred(this.batch);
      this.view.dispatch(releaseFound(this.view.state.tr, next.blocks, next.end, next.cursor));
      const took = performance.now() - started;
      if (next.blocks.length > 0) this.batch = nextBatchSize(this.batch, took, topBlockCount(this.view.state.doc));
    } while (deadline.timeRemaining() > 5 && this.active);
    if (atBottom && container) container.scrollTop = container.scrollHeight;
    if (this.active) this.scheduleIdle();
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
