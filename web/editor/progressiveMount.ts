// Progressive mounting of long pages: on the first load of a long page only
// the first screenful of top-level blocks is drawn; the rest are drawn as
// placeholders of estimated height and mounted near the selection, when
// scrolled into view and in idle time. Only drawing changes, never the document.
//
// The deferred blocks are kept as a set of block ids, so no operation walks
// the page: the block node view looks its id up when it is created and draws
// a placeholder or the real block; a release removes ids and puts a short-lived
// node decoration on just the released blocks, which makes the view redraw
// those (and only those); the decorations are dropped once they were drawn.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from "@tiptap/pm/view";
import { isBindingTransaction } from "./binding";
import { MountDriver, isMod } from "./mountDriver";
import { estimateHeight, initialBlocksFor, placeholderText } from "./mountEstimate";
import {
  PENDING_SPEC,
  RELEASE,
  blockId,
  progressiveMountKey,
  releaseBlocks,
  releaseFound,
  type MountState,
  type ProgressiveMountOptions,
  type ReleaseMeta,
  type Placeholder,
  type ReleasedBlock,
} from "./mountState";
import { firstTopBlock, forEachTopBlock, previousTopBlock, topBlockAt, type TopBlock } from "./topLevelBlocks";

export { progressiveMountKey, releaseBlocks, releaseFound, type MountState, type ProgressiveMountOptions, type ReleasedBlock };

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

/** The top-level blocks deferred on a first load (those with an id after the first screenful), or none when the page is short. */
function plannedBlocks(doc: PMNode, options: Pick<ProgressiveMountOptions, "minBlocks" | "initialBlocks">): TopBlock[] {
  const out: TopBlock[] = [];
  let index = 0;
  forEachTopBlock(doc, firstTopBlock(doc), (b) => {
    if (index++ >= options.initialBlocks && blockId(b.node)) out.push(b);
  });
  return index <= options.minBlocks || index <= options.initialBlocks ? [] : out;
}

/** Positions of the top-level blocks deferred on a first load of `doc`. */
export function planDeferral(doc: PMNode, options: Pick<ProgressiveMountOptions, "minBlocks" | "initialBlocks">): number[] {
  return plannedBlocks(doc, options).map((b) => b.pos);
}

/** Number of blocks still deferred. */
export function deferredCount(state: EditorState): number {
  const s = progressiveMountKey.getState(state);
  return s?.active ? s.count : 0;
}

/** Positions of the top-level blocks still deferred (walks the page; for tests and tools). */
export function deferredPositions(state: EditorState): number[] {
  const s = progressiveMountKey.getState(state);
  if (!s?.active) return [];
  const out: number[] = [];
  forEachTopBlock(state.doc, firstTopBlock(state.doc), (b) => {
    const id = blockId(b.node);
    if (id && s.deferred.has(id)) out.push(b.pos);
  });
  return out;
}

/** The still deferred top-level blocks from `margin` blocks before the selection to `margin` blocks after it. */
function nearSelection(state: EditorState, s: MountState, margin: number): ReleasedBlock[] {
  const { doc, selection } = state;
  let start = topBlockAt(selection.$from);
  const end = topBlockAt(selection.$to);
  if (!start || !end) return [];
  for (let i = 0; i < margin; i++) start = previousTopBlock(doc, start) ?? start;
  const out: ReleasedBlock[] = [];
  let after = -1;
  forEachTopBlock(doc, start, (b) => {
    if (b.pos >= end.pos) after++;
    const id = blockId(b.node);
    if (id && s.deferred.has(id)) out.push(b);
    return after < margin;
  });
  return out;
}

/** Every still deferred top-level block (walks the page: only for the last release). */
function allDeferred(doc: PMNode, deferred: Set<string>): ReleasedBlock[] {
  const out: ReleasedBlock[] = [];
  let left = deferred.size;
  forEachTopBlock(doc, firstTopBlock(doc), (b) => {
    const id = blockId(b.node);
    if (id && deferred.has(id)) {
      out.push(b);
      left--;
    }
    return left > 0;
  });
  return out;
}

function pendingDecorations(doc: PMNode, pending: DecorationSet, blocks: readonly ReleasedBlock[]): DecorationSet {
  if (blocks.length === 0) return pending;
  const decos = blocks.map((b) => Decoration.node(b.pos, b.pos + b.node.nodeSize, {}, PENDING_SPEC));
  return pending === DecorationSet.empty ? DecorationSet.create(doc, decos) : pending.add(doc, decos);
}

interface PlaceholderHooks {
  getPos(): number | undefined;
  /** Whether `node` is still deferred (in the state the view is drawing). */
  isDeferred(node: PMNode): boolean;
  /** The engine's find reached the placeholder. */
  onFound(view: PlaceholderView): void;
  onDestroy(view: PlaceholderView): void;
}

/**
 * A deferred block: an element of the estimated height. When findable, an
 * inner element holds the block's text, hidden until the engine's find
 * reaches it. (Hiding the placeholder itself would make every placeholder a
 * root the engine lays out on its own, which costs dearly on long pages.)
 */
export class PlaceholderView implements NodeView, Placeholder {
  readonly dom: HTMLElement;
  private readonly text: HTMLElement | null = null;
  constructor(
    public node: PMNode,
    private readonly options: ProgressiveMountOptions,
    private readonly hooks: PlaceholderHooks,
  ) {
    const dom = document.createElement("div");
    dom.className = "qv-block-placeholder";
    dom.setAttribute("aria-hidden", "true");
    dom.contentEditable = "false";
    if (options.findable) {
      const text = document.createElement("div");
      text.setAttribute("hidden", "until-found");
      text.addEventListener("beforematch", () => hooks.onFound(this));
      dom.append(text);
      this.text = text;
    }
    this.dom = dom;
    this.draw();
  }
  getPos(): number | undefined {
    return this.hooks.getPos();
  }
  private draw(): void {
    this.dom.style.height = `${estimateHeight(this.node, this.options.hostPageId)}px`;
    if (this.text) this.text.textContent = placeholderText(this.node);
  }
  /** Kept while the block stays deferred (redrawn when it changed), else the view draws the real block. */
  update(node: PMNode): boolean {
    if (node.type !== this.node.type || !this.hooks.isDeferred(node)) return false;
    if (node !== this.node) {
      this.node = node;
      this.draw();
    }
    return true;
  }
  ignoreMutation(): boolean {
    return true;
  }
  stopEvent(): boolean {
    return false;
  }
  destroy(): void {
    this.hooks.onDestroy(this);
  }
}

export function progressiveMountPlugin(options: ProgressiveMountOptions): Plugin<MountState> {
  /** The placeholders drawn, by element. */
  const placeholders = new Map<HTMLElement, PlaceholderView>();
  /** The pending decorations the view has drawn: the next transaction drops them. */
  let drawn: DecorationSet | null = null;
  let driver: MountDriver | null = null;

  const nodeView = ((node, view, getPos) => {
    const s = progressiveMountKey.getState(view.state);
    if (!s?.active) return null;
    const id = blockId(node);
    if (!id || !s.deferred.has(id)) return null;
    const pv = new PlaceholderView(node, options, {
      getPos,
      isDeferred: (n) => {
        const now = progressiveMountKey.getState(view.state);
        const nid = blockId(n);
        return !!(now?.active && nid && now.deferred.has(nid));
      },
      onFound: (found) => driver?.revealFound(found),
      onDestroy: (gone) => placeholders.delete(gone.dom),
    });
    placeholders.set(pv.dom, pv);
    return pv;
  }) as NodeViewConstructor;

  const arm = (tr: Transaction): MountState => {
    const planned = isBindingTransaction(tr) ? plannedBlocks(tr.doc, options) : [];
    const deferred = new Set<string>();
    for (const b of planned) deferred.add(blockId(b.node)!);
    return {
      armed: true,
      active: deferred.size > 0,
      deferred,
      count: deferred.size,
      cursor: planned[0]?.pos ?? 0,
      pending: DecorationSet.empty,
    };
  };

  return new Plugin<MountState>({
    key: progressiveMountKey,
    state: {
      init: () => ({ armed: false, active: false, deferred: new Set(), count: 0, cursor: 0, pending: DecorationSet.empty }),
      apply(tr, prev) {
        if (!prev.armed) return tr.docChanged ? arm(tr) : prev;
        let pending = prev.pending;
        if (pending !== DecorationSet.empty) pending = pending === drawn ? DecorationSet.empty : pending.map(tr.mapping, tr.doc);
        const meta = tr.getMeta(RELEASE) as ReleaseMeta | undefined;
        if (!prev.active) return pending === prev.pending ? prev : { ...prev, pending };
        let cursor = tr.docChanged ? tr.mapping.map(prev.cursor) : prev.cursor;
        if (!meta) return pending === prev.pending && cursor === prev.cursor ? prev : { ...prev, pending, cursor };

        const { deferred } = prev;
        const released: ReleasedBlock[] = [];
        for (const b of meta.blocks) {
          const id = blockId(b.node);
          if (id && deferred.delete(id)) released.push(b);
        }
        if (meta.last && deferred.size > 0) for (const b of allDeferred(tr.doc, deferred)) released.push(b);
        if (meta.last || deferred.size === 0) {
          deferred.clear();
          // A placeholder whose block left the top level (moved by a peer) is redrawn too.
          const seen = new Set(released.map((b) => b.node));
          for (const pv of placeholders.values()) {
            if (seen.has(pv.node)) continue;
            const pos = pv.getPos();
            if (pos !== undefined && pos <= tr.doc.content.size && tr.doc.nodeAt(pos) === pv.node) released.push({ pos, node: pv.node });
          }
        }
        if (meta.cursor !== undefined) cursor = meta.cursor;
        return {
          ...prev,
          active: deferred.size > 0,
          count: deferred.size,
          cursor,
          pending: pendingDecorations(tr.doc, pending, released),
        };
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.pending,
      nodeViews: { blockContainer: nodeView },
      handleKeyDown(view, event) {
        if (!progressiveMountKey.getState(view.state)?.active) return false;
        if (isMod(event) && (event.key === "End" || event.key === "ArrowDown")) view.dispatch(releaseBlocks(view.state.tr, "all"));
        return false;
      },
    },
    appendTransaction(transactions, _old, state) {
      const s = progressiveMountKey.getState(state);
      if (!s?.active || !transactions.some((tr) => tr.selectionSet || tr.docChanged)) return null;
      const near = nearSelection(state, s, options.selectionMargin);
      return near.length > 0 ? releaseFound(state.tr, near, false) : null;
    },
    view(view: EditorView) {
      drawn = progressiveMountKey.getState(view.state)?.pending ?? null;
      driver = new MountDriver(view, options, placeholders, (state) => {
        drawn = progressiveMountKey.getState(state)?.pending ?? null;
      });
      return driver;
    },
  });
}

export const ProgressiveMount = Extension.create<Partial<ProgressiveMountOptions>>({
  name: "progressiveMount",
  addProseMirrorPlugins() {
    return [progressiveMountPlugin({ ...defaultMountOptions(), ...this.options })];
  },
});
