// Progressive mounting of long pages: on the first load of a long page only
// the first screenful of top-level blocks is drawn; the rest are drawn as
// placeholders of estimated height and mounted near the selection, when
// scrolled into view and in idle time. Only drawing changes, never the document.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from "@tiptap/pm/view";
import { isBindingTransaction } from "./binding";
import { FIRST_BATCH, estimateHeight, initialBlocksFor, nextBatchSize, placeholderText } from "./mountEstimate";

export interface ProgressiveMountOptions {
  minBlocks: number;
  initialBlocks: number;
  selectionMargin: number;
  chunkMs: number;
  idle: boolean;
  findable: boolean;
  hostPageId: string | null;
}

interface MountState {
  armed: boolean;
  active: boolean;
  deferred: DecorationSet;
}

interface ReleaseMeta {
  positions: number[] | "all";
}

export const progressiveMountKey = new PluginKey<MountState>("progressiveMount");
const RELEASE = "progressiveMountRelease";

export function defaultMountOptions(): ProgressiveMountOptions {
  const height = typeof window !== "undefined" ? window.innerHeight : undefined;
  return {
    minBlocks: 200,
    initialBlocks: initialBlocksFor(height),
    selectionMargin: 30,
    chunkMs: 4,
    idle: true,
    findable: typeof window !== "undefined" && "onbeforematch" in window,
    hostPageId: null,
  };
}

function topLevel(doc: PMNode): { pos: number; node: PMNode }[] {
  const out: { pos: number; node: PMNode }[] = [];
  let pos = 0;
  doc.forEach((group) => {
    let p = pos + 1;
    group.forEach((c) => {
      out.push({ pos: p, node: c });
      p += c.nodeSize;
    });
    pos += group.nodeSize;
  });
  return out;
}

/** The top-level blocks deferred on a first load, or none when the page is short. */
export function planDeferral(doc: PMNode, options: Pick<ProgressiveMountOptions, "minBlocks" | "initialBlocks">): number[] {
  const blocks = topLevel(doc);
  if (blocks.length <= options.minBlocks || blocks.length <= options.initialBlocks) return [];
  return blocks.slice(options.initialBlocks).map((b) => b.pos);
}

function deferredSet(doc: PMNode, positions: readonly number[]): DecorationSet {
  return DecorationSet.create(
    doc,
    positions.map((pos) => Decoration.node(pos, pos + doc.nodeAt(pos)!.nodeSize, {}, { qvDeferred: true })),
  );
}

export function deferredPositions(state: EditorState): number[] {
  const s = progressiveMountKey.getState(state);
  return s ? s.deferred.find().map((d) => d.from) : [];
}

export function releaseBlocks(tr: Transaction, positions: number[] | "all"): Transaction {
  return tr.setMeta(RELEASE, { positions } satisfies ReleaseMeta).setMeta("addToHistory", false);
}

function nearSelection(state: EditorState, margin: number): number[] {
  const s = progressiveMountKey.getState(state);
  if (!s?.active) return [];
  const blocks = topLevel(state.doc);
  const { from, to } = state.selection;
  const indexOf = (pos: number) => {
    let lo = 0;
    let hi = blocks.length - 1;
    let found = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].pos <= pos) {
        found = mid;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    return found;
  };
  const first = Math.max(0, indexOf(from) - margin);
  const last = Math.min(blocks.length - 1, indexOf(to) + margin);
  const start = blocks[first]?.pos ?? 0;
  const end = blocks[last] ? blocks[last].pos + blocks[last].node.nodeSize : 0;
  return s.deferred.find(start, end).filter((d) => d.from >= start && d.to <= end).map((d) => d.from);
}

const isDeferred = (decos: readonly Decoration[]) => decos.some((d) => (d.spec as { qvDeferred?: boolean }).qvDeferred);

class PlaceholderView implements NodeView {
  dom: HTMLElement;
  constructor(node: PMNode, options: ProgressiveMountOptions, onFound: (dom: HTMLElement) => void) {
    const dom = document.createElement("div");
    dom.className = "qv-block-placeholder";
    dom.setAttribute("aria-hidden", "true");
    dom.contentEditable = "false";
    dom.style.height = `${estimateHeight(node, options.hostPageId)}px`;
    if (options.findable) {
      dom.textContent = placeholderText(node);
      dom.setAttribute("hidden", "until-found");
      dom.addEventListener("beforematch", () => onFound(dom));
    }
    this.dom = dom;
  }
  update(_node: PMNode, decorations: readonly Decoration[]): boolean {
    return isDeferred(decorations);
  }
  ignoreMutation(): boolean {
    return true;
  }
  stopEvent(): boolean {
    return false;
  }
}

/**
 * The element that scrolls the editor: the nearest ancestor that may scroll
 * and has more content than room (one that grows with its content never
 * scrolls), else the document's scroller.
 */
function scrollContainer(el: HTMLElement): HTMLElement | null {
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

const isMod = (e: KeyboardEvent) => (/Mac|iP(hone|ad)/.test(navigator.platform) ? e.metaKey : e.ctrlKey);

export function progressiveMountPlugin(options: ProgressiveMountOptions): Plugin<MountState> {
  const placeholders = new Map<HTMLElement, () => number | undefined>();
  const nodeView = ((node, view, getPos, decorations) => {
    if (!isDeferred(decorations)) return null as unknown as NodeView;
    const pv = new PlaceholderView(node, options, (dom) => {
      const rect = dom.getBoundingClientRect();
      const pos = getPos();
      view.dispatch(releaseBlocks(view.state.tr, "all"));
      if (pos === undefined) return;
      const el = view.nodeDOM(pos) as HTMLElement | null;
      const container = scrollContainer(view.dom as HTMLElement);
      if (el && container) container.scrollTop += el.getBoundingClientRect().top - rect.top;
    });
    placeholders.set(pv.dom, getPos);
    return pv;
  }) as NodeViewConstructor;

  return new Plugin<MountState>({
    key: progressiveMountKey,
    state: {
      init: () => ({ armed: false, active: false, deferred: DecorationSet.empty }),
      apply(tr, prev, _old, next) {
        const release = tr.getMeta(RELEASE) as ReleaseMeta | undefined;
        let state = prev;
        if (!prev.armed && tr.docChanged) {
          const planned = isBindingTransaction(tr) ? planDeferral(next.doc, options) : [];
          return { armed: true, active: planned.length > 0, deferred: deferredSet(next.doc, planned) };
        }
        if (tr.docChanged) state = { ...state, deferred: state.deferred.map(tr.mapping, tr.doc) };
        if (release) {
          if (release.positions === "all") return { ...state, active: false, deferred: DecorationSet.empty };
          const wanted = new Set(release.positions);
          const drop = state.deferred.find().filter((d) => wanted.has(d.from));
          const deferred = state.deferred.remove(drop);
          return { ...state, deferred, active: deferred.find().length > 0 };
        }
        return state;
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.deferred,
      nodeViews: { blockContainer: nodeView },
      handleKeyDown(view, event) {
        if (!progressiveMountKey.getState(view.state)?.active) return false;
        if (isMod(event) && (event.key === "End" || event.key === "ArrowDown")) {
          view.dispatch(releaseBlocks(view.state.tr, "all"));
        }
        return false;
      },
    },
    appendTransaction(transactions, _old, state) {
      if (!transactions.some((tr) => tr.selectionSet || tr.docChanged)) return null;
      const near = nearSelection(state, options.selectionMargin);
      return near.length > 0 ? releaseBlocks(state.tr, near) : null;
    },
    view(view) {
      return new MountDriver(view, options, placeholders);
    },
  });
}

/** Mounts deferred blocks on scroll, in idle time and on the keys that need the whole page. */
class MountDriver {
  private batch = FIRST_BATCH;
  private lastKey = 0;
  private composing = false;
  private frame: number | null = null;
  private idleHandle: number | null = null;
  private readonly cleanups: (() => void)[] = [];

  constructor(
    private readonly view: EditorView,
    private readonly options: ProgressiveMountOptions,
    private readonly placeholders: Map<HTMLElement, () => number | undefined>,
  ) {
    const onScroll = () => this.scheduleVisible();
    const onKey = (e: KeyboardEvent) => {
      this.lastKey = Date.now();
      if (isMod(e) && (e.key === "f" || e.key === "p")) this.releaseAll();
    };
    const onPrint = () => this.releaseAll();
    const onCompStart = () => (this.composing = true);
    const onCompEnd = () => (this.composing = false);
    window.addEventListener("scroll", onScroll, { capture: true, passive: true });
    window.addEventListener("resize", onScroll);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("beforeprint", onPrint);
    view.dom.addEventListener("compositionstart", onCompStart);
    view.dom.addEventListener("compositionend", onCompEnd);
    this.cleanups.push(
      () => window.removeEventListener("scroll", onScroll, { capture: true }),
      () => window.removeEventListener("resize", onScroll),
      () => window.removeEventListener("keydown", onKey, true),
      () => window.removeEventListener("beforeprint", onPrint),
      () => view.dom.removeEventListener("compositionstart", onCompStart),
      () => view.dom.removeEventListener("compositionend", onCompEnd),
    );
  }

  private get active(): boolean {
    return progressiveMountKey.getState(this.view.state)?.active ?? false;
  }

  update(): void {
    for (const dom of this.placeholders.keys()) if (!dom.isConnected) this.placeholders.delete(dom);
    if (this.active) {
      this.scheduleIdle();
      this.scheduleVisible();
    }
  }

  releaseAll(): void {
    if (this.active && !this.view.isDestroyed) this.view.dispatch(releaseBlocks(this.view.state.tr, "all"));
  }

  private scheduleVisible(): void {
    if (this.frame !== null || !this.active) return;
    const raf = globalThis.requestAnimationFrame ?? ((cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
    this.frame = raf(() => {
      this.frame = null;
      this.releaseVisible();
    }) as unknown as number;
  }

  private releaseVisible(): void {
    if (!this.active || this.view.isDestroyed) return;
    const container = scrollContainer(this.view.dom as HTMLElement);
    const box = visibleBox(container);
    const top = box.top - 1.5 * box.height;
    const bottom = box.bottom + 1.5 * box.height;
    const doms = [...this.placeholders.keys()].filter((d) => d.isConnected);
    // Placeholders are in document order, so their tops increase: find the first that reaches the band.
    let lo = 0;
    let hi = doms.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (doms[mid].getBoundingClientRect().bottom < top) lo = mid + 1;
      else hi = mid;
    }
    const positions: number[] = [];
    for (let i = lo; i < doms.length; i++) {
      const rect = doms[i].getBoundingClientRect();
      if (rect.top > bottom) break;
      const pos = this.placeholders.get(doms[i])?.();
      if (pos !== undefined) positions.push(pos);
    }
    if (positions.length > 0) this.view.dispatch(releaseBlocks(this.view.state.tr, positions));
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

  private idleStep(deadline: { timeRemaining(): number }): void {
    if (!this.active || this.view.isDestroyed) return;
    if (this.composing || Date.now() - this.lastKey < 250) {
      this.scheduleIdle();
      return;
    }
    const container = scrollContainer(this.view.dom as HTMLElement);
    const atBottom = container ? container.scrollHeight - container.scrollTop - container.clientHeight <= 4 : false;
    do {
      const pending = deferredPositions(this.view.state);
      if (pending.length === 0) break;
      const started = performance.now();
      const chunk = pending.slice(0, this.batch);
      this.view.dispatch(releaseBlocks(this.view.state.tr, chunk.length === pending.length ? "all" : chunk));
      const took = performance.now() - started;
      const topCount = this.view.state.doc.firstChild?.childCount ?? 0;
      this.batch = nextBatchSize(this.batch, took, topCount);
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
    this.placeholders.clear();
  }
}

export const ProgressiveMount = Extension.create<Partial<ProgressiveMountOptions>>({
  name: "progressiveMount",
  addProseMirrorPlugins() {
    return [progressiveMountPlugin({ ...defaultMountOptions(), ...this.options })];
  },
});
