// Progressive mounting of long pages, kept as a drawing window: on the first
// load of a long page only the first screenful of top-level blocks is drawn;
// the rest are drawn as placeholders of estimated height. Blocks are drawn
// when they come near the screen or the selection, and blocks that went far
// from both are put back as placeholders (of their measured height), so the
// drawn set stays bounded however far the page is scrolled. Only drawing
// changes, never the document.
//
// The deferred blocks are kept as a set of block ids, so no operation walks
// the page: the block node view looks its id up when it is created and draws
// a placeholder or the real block; a release or a put-back changes the set and
// puts a short-lived node decoration on just those blocks, which makes the
// view redraw those (and only those); the decorations are dropped once drawn.
import { Extension } from "@tiptap/core";
import { DOMSerializer, type Node as PMNode } from "@tiptap/pm/model";
import { Plugin, Selection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from "@tiptap/pm/view";
import { isBindingTransaction } from "./binding";
import { MountDriver, isMod } from "./mountDriver";
import { PlaceholderRuns, bornAside } from "./mountRuns";
import { estimateHeight, initialBlocksFor, initialHeightFor, placeholderText } from "./mountEstimate";
import {
  LOADING,
  LOADING_MORE,
  PENDING_SPEC,
  RELEASE,
  blockId,
  redrawWindow,
  progressiveMountKey,
  releaseBlocks,
  releaseFound,
  type LoadingMeta,
  type MountState,
  type ProgressiveMountOptions,
  type ReleaseMeta,
  type Placeholder,
  type ReleasedBlock,
} from "./mountState";
import { firstTopBlock, forEachTopBlock, selectionNeighbours, type TopBlock } from "./topLevelBlocks";
import { installWindowedChildren, onWholeRedraw } from "./windowedChildren";

export { progressiveMountKey, redrawWindow, releaseBlocks, releaseFound, type MountState, type ProgressiveMountOptions, type ReleasedBlock };

export function defaultMountOptions(): ProgressiveMountOptions {
  const height = typeof window !== "undefined" ? window.innerHeight : undefined;
  return {
    minBlocks: 200,
    initialBlocks: initialBlocksFor(height),
    initialHeight: initialHeightFor(height),
    selectionMargin: 30,
    chunkMs: 4,
    idle: true,
    // Text hidden until found costs this engine about 22 µs per placeholder in
    // every rendering update (450 ms a frame on 20,000 placeholders), so it is
    // off by default; find draws every block first instead (Mod-f).
    findable: false,
    hostPageId: null,
    // Shorter pages load whole within about a frame.
    loadInPartsFrom: 1000,
  };
}

type PlanOptions = Pick<ProgressiveMountOptions, "minBlocks" | "initialBlocks"> & Partial<Pick<ProgressiveMountOptions, "initialHeight" | "hostPageId">>;

/**
 * The top-level blocks deferred on a first load (those with an id after the
 * first screenful: `initialBlocks` blocks, or fewer once their estimated
 * heights cover `initialHeight`), or none when the page is short (unless
 * `doc` is the first part of a longer page).
 */
function plannedBlocks(doc: PMNode, options: PlanOptions, firstPart = false): TopBlock[] {
  const out: TopBlock[] = [];
  const budget = options.initialHeight ?? Infinity;
  let index = 0;
  let height = 0;
  forEachTopBlock(doc, firstTopBlock(doc), (b) => {
    const first = index++ < options.initialBlocks && height < budget;
    if (first) {
      if (budget !== Infinity) height += estimateHeight(b.node, options.hostPageId ?? null);
    } else if (blockId(b.node)) out.push(b);
  });
  return !firstPart && (index <= options.minBlocks || index <= options.initialBlocks) ? [] : out;
}

/** Positions of the top-level blocks deferred on a first load of `doc`. */
export function planDeferral(doc: PMNode, options: PlanOptions): number[] {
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

/** The still deferred top-level blocks near either end of the selection. */
function nearSelection(state: EditorState, s: MountState, margin: number): ReleasedBlock[] {
  const out: ReleasedBlock[] = [];
  selectionNeighbours(state, margin, (b) => {
    const id = blockId(b.node);
    if (id && s.deferred.has(id)) out.push(b);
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

/** What a placeholder asks of the plugin (one object for all of an editor's placeholders). */
interface PlaceholderHooks {
  /** Whether `node` is still deferred (in the state the view is drawing). */
  isDeferred(node: PMNode): boolean;
  /** The height the block had when it was last drawn, while it is unchanged. */
  measured(node: PMNode): number | undefined;
  /** The engine's find reached the placeholder. */
  onFound(view: PlaceholderView): void;
  /** The placeholder came, changed or went: its run is drawn anew. */
  onChange(view: PlaceholderView): void;
  /** A placeholder was made. */
  onAdd(view: PlaceholderView): void;
  onDestroy(view: PlaceholderView): void;
}

let placeholderTemplate: HTMLElement | null = null;

/** A fresh placeholder element, cloned from one made once (a long page makes thousands at a time). */
function placeholderElement(): HTMLElement {
  if (placeholderTemplate?.ownerDocument !== document) {
    const dom = document.createElement("div");
    dom.className = "qv-block-placeholder";
    dom.setAttribute("aria-hidden", "true");
    // Not an island that is not editable: the engine's typing commands look for
    // the ends of the caret's paragraph across such islands, one by one, which
    // made each key on a page of 20,000 placeholders take seconds. (Without the
    // attribute the view would make it one.) The placeholder holds no text to
    // type into, and one that comes near the caret is drawn as the block.
    dom.setAttribute("contenteditable", "inherit");
    placeholderTemplate = dom;
  }
  return placeholderTemplate.cloneNode(false) as HTMLElement;
}

/**
 * A deferred block: an element of the block's height (as last drawn, else
 * estimated), holding nothing to edit, drawn as part of a run of placeholders
 * (see `mountRuns.ts`). When findable, an inner element holds the block's
 * text, hidden until the engine's find reaches it. (Hiding the placeholder
 * itself would make every placeholder a root the engine lays out on its own,
 * which costs dearly on long pages.)
 */
export class PlaceholderView implements NodeView, Placeholder {
  readonly dom: HTMLElement;
  height = 0;
  head: Placeholder | null = null;
  offset = 0;
  shown = 0;
  private readonly text: HTMLElement | null = null;
  constructor(
    public node: PMNode,
    private readonly options: ProgressiveMountOptions,
    private readonly hooks: PlaceholderHooks,
    readonly getPos: () => number | undefined,
  ) {
    const dom = placeholderElement();
    if (options.findable) {
      const text = document.createElement("div");
      text.setAttribute("hidden", "until-found");
      text.addEventListener("beforematch", () => hooks.onFound(this));
      dom.append(text);
      this.text = text;
    }
    this.dom = dom;
    // Out of the page until the runs are drawn, in the same update (only the ends of a run take room).
    if (!options.findable) bornAside(dom);
    this.draw();
    hooks.onAdd(this);
  }
  private draw(): void {
    this.height = this.hooks.measured(this.node) ?? estimateHeight(this.node, this.options.hostPageId);
    if (this.text) this.text.textContent = placeholderText(this.node);
  }
  /** Kept while the block stays deferred (redrawn when it changed), else the view draws the real block. */
  update(node: PMNode): boolean {
    if (node.type !== this.node.type || !this.hooks.isDeferred(node)) return false;
    if (node !== this.node) {
      this.node = node;
      this.draw();
    }
    this.hooks.onChange(this); // changed, or its decorations did (hidden by a collapse, say)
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

/**
 * A drawn block of a long page: the block exactly as the schema draws it, in
 * a view that gives itself up when the block is put back as a placeholder
 * (the view's own drawing would keep the element and only change attributes).
 */
export class BlockView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement | null;
  constructor(
    public node: PMNode,
    readonly getPos: () => number | undefined,
    private readonly hooks: Pick<PlaceholderHooks, "isDeferred"> & { onDestroy(view: BlockView): void },
  ) {
    const drawn = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
    this.dom = drawn.dom as HTMLElement;
    this.contentDOM = (drawn.contentDOM as HTMLElement | undefined) ?? null;
  }
  update(node: PMNode): boolean {
    if (!node.sameMarkup(this.node) || this.hooks.isDeferred(node)) return false;
    this.node = node;
    return true;
  }
  destroy(): void {
    this.hooks.onDestroy(this);
  }
}

export function progressiveMountPlugin(options: ProgressiveMountOptions): Plugin<MountState> {
  /** The placeholders drawn, by element. */
  const placeholders = new Map<HTMLElement, PlaceholderView>();
  /** The blocks drawn while the window is kept (nested ones too), by element. */
  const drawnBlocks = new Map<HTMLElement, BlockView>();
  /** Heights of blocks put back, kept while the block is unchanged. */
  const heights = new WeakMap<PMNode, number>();
  /** The pending decorations the view has drawn: the next transaction drops them. */
  let drawn: DecorationSet | null = null;
  let driver: MountDriver | null = null;
  let runs: PlaceholderRuns | null = null;

  // One set of hooks for every block of the page (a long page makes 20,000 views in one update).
  let hooksView: EditorView | null = null;
  let hooks: { placeholder: PlaceholderHooks; block: ConstructorParameters<typeof BlockView>[2] } | null = null;
  const hooksFor = (view: EditorView) => {
    if (hooksView !== view || !hooks) {
      hooksView = view;
      const isDeferred = (n: PMNode) => {
        const now = progressiveMountKey.getState(view.state);
        const nid = blockId(n);
        return !!(now?.active && nid && now.deferred.has(nid));
      };
      hooks = {
        placeholder: {
          isDeferred,
          measured: (n) => heights.get(n),
          onFound: (found) => driver?.revealFound(found),
          onChange: () => runs?.touch(),
          onAdd: (made) => runs?.add(made),
          onDestroy: (gone) => {
            placeholders.delete(gone.dom);
            runs?.touch();
          },
        },
        block: { isDeferred, onDestroy: (gone) => drawnBlocks.delete(gone.dom) },
      };
    }
    return hooks;
  };

  const nodeView = ((node, view, getPos) => {
    const s = progressiveMountKey.getState(view.state);
    if (!s?.active) return null;
    const shared = hooksFor(view);
    const id = blockId(node);
    if (!id || !s.deferred.has(id)) {
      const bv = new BlockView(node, getPos, shared.block);
      drawnBlocks.set(bv.dom, bv);
      return bv;
    }
    const pv = new PlaceholderView(node, options, shared.placeholder, getPos);
    placeholders.set(pv.dom, pv);
    return pv;
  }) as NodeViewConstructor;

  const arm = (tr: Transaction): MountState => {
    // A page loaded in parts: the blocks still to come are deferred too.
    const loading = tr.getMeta(LOADING) as LoadingMeta | undefined;
    const planned = isBindingTransaction(tr) ? plannedBlocks(tr.doc, options, loading !== undefined) : [];
    // A long page's set comes made (20,000 ids took the task that draws the page 12-18 ms to add).
    const deferred = loading ? loading.unloaded : new Set<string>();
    for (const b of planned) deferred.add(blockId(b.node)!);
    return {
      armed: true,
      active: deferred.size > 0 || loading?.growing === true,
      held: false,
      deferred,
      count: deferred.size,
      cursor: planned[0]?.pos ?? 0,
      pending: DecorationSet.empty,
    };
  };

  return new Plugin<MountState>({
    key: progressiveMountKey,
    state: {
      init: () => ({ armed: false, active: false, held: false, deferred: new Set(), count: 0, cursor: 0, pending: DecorationSet.empty }),
      apply(tr, prev) {
        if (!prev.armed) return tr.docChanged ? arm(tr) : prev;
        let pending = prev.pending;
        if (pending !== DecorationSet.empty) pending = pending === drawn ? DecorationSet.empty : pending.map(tr.mapping, tr.doc);
        const meta = tr.getMeta(RELEASE) as ReleaseMeta | undefined;
        if (!prev.active) return pending === prev.pending ? prev : { ...prev, pending };
        let cursor = tr.docChanged ? tr.mapping.map(prev.cursor) : prev.cursor;
        const more = tr.getMeta(LOADING_MORE) as readonly string[] | undefined;
        if (more && !prev.held) {
          // Blocks of a page still coming in: deferred as they come.
          for (const id of more) prev.deferred.add(id);
          if (!meta) return { ...prev, pending, cursor, count: prev.deferred.size };
        }
        if (!meta) return pending === prev.pending && cursor === prev.cursor ? prev : { ...prev, pending, cursor };

        const { deferred } = prev;
        const changed: ReleasedBlock[] = [];
        for (const b of meta.blocks) {
          const id = blockId(b.node);
          if (id && deferred.delete(id)) changed.push(b);
        }
        if (meta.last && deferred.size > 0) for (const b of allDeferred(tr.doc, deferred)) changed.push(b);
        if (meta.last || deferred.size === 0) {
          deferred.clear();
          // A placeholder whose block left the top level (moved by a peer) is redrawn too.
          const seen = new Set(changed.map((b) => b.node));
          for (const pv of placeholders.values()) {
            if (seen.has(pv.node)) continue;
            const pos = pv.getPos();
            if (pos !== undefined && pos <= tr.doc.content.size && tr.doc.nodeAt(pos) === pv.node) changed.push({ pos, node: pv.node });
          }
        }
        const held = meta.last ? true : meta.resume ? false : prev.held;
        if (meta.defer && !held) {
          for (const b of meta.defer) {
            const id = blockId(b.node);
            if (!id || deferred.has(id)) continue;
            deferred.add(id);
            changed.push(b);
          }
        }
        if (meta.cursor !== undefined) cursor = meta.cursor;
        return { ...prev, held, count: deferred.size, cursor, pending: pendingDecorations(tr.doc, pending, changed) };
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.pending,
      nodeViews: { blockContainer: nodeView },
      handleKeyDown(view, event) {
        if (!progressiveMountKey.getState(view.state)?.active || !isMod(event) || event.shiftKey || event.altKey) return false;
        // The engine would move the caret only as far as the drawn blocks: go to the page's real ends.
        const toEnd = event.key === "End" || event.key === "ArrowDown";
        if (!toEnd && event.key !== "Home" && event.key !== "ArrowUp") return false;
        const { doc } = view.state;
        view.dispatch(view.state.tr.setSelection(toEnd ? Selection.atEnd(doc) : Selection.atStart(doc)).scrollIntoView());
        return true;
      },
    },
    appendTransaction(transactions, _old, state) {
      const s = progressiveMountKey.getState(state);
      if (!s?.active || !transactions.some((tr) => tr.selectionSet || tr.docChanged)) return null;
      const near = nearSelection(state, s, options.selectionMargin);
      return near.length > 0 ? releaseFound(state.tr, near, false) : null;
    },
    view(view: EditorView) {
      installWindowedChildren(view);
      drawn = progressiveMountKey.getState(view.state)?.pending ?? null;
      runs = new PlaceholderRuns(view.dom as HTMLElement, placeholders, !options.findable, (write) => {
        // Elements coming and going are the drawing's, not edits.
        const observer = (view as unknown as { domObserver: { stop(): void; start(): void } }).domObserver;
        observer.stop();
        try {
          write();
        } finally {
          observer.start();
        }
      });
      runs.touch();
      const own = runs;
      onWholeRedraw(view, () => own.touch());
      driver = new MountDriver(view, options, placeholders, drawnBlocks, heights, runs, (state) => {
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
