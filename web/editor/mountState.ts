// The state of progressive mounting (the drawing window of a long page) and
// the transactions that release deferred blocks or put drawn ones back.
import type { Node as PMNode } from "@tiptap/pm/model";
import { PluginKey, type Transaction } from "@tiptap/pm/state";
import type { DecorationSet } from "@tiptap/pm/view";
import type { RunMember } from "./mountRuns";

export interface ProgressiveMountOptions {
  minBlocks: number;
  initialBlocks: number;
  /** The first batch also ends once its blocks' estimated heights reach this (pixels). */
  initialHeight: number;
  selectionMargin: number;
  chunkMs: number;
  idle: boolean;
  findable: boolean;
  hostPageId: string | null;
  /** Pages of more top-level blocks than this are loaded in parts (`partialLoad.ts`). */
  loadInPartsFrom: number;
}

/**
 * The plugin's state. `deferred` is shared by successive states and changed
 * in place by releases and put-backs (each is applied once); `count` is its
 * size as of this state.
 */
export interface MountState {
  armed: boolean;
  /** A long page: blocks far from the screen and the selection are drawn as placeholders. */
  active: boolean;
  /** Everything was drawn at once (find, print, the page's end): nothing is put back until the user edits or scrolls again. */
  held: boolean;
  deferred: Set<string>;
  count: number;
  /** Position from which idle mounting goes on. */
  cursor: number;
  /** Node decorations on the blocks released by the last transactions, until they are drawn. */
  pending: DecorationSet;
}

/** A released block: its position and node as of the transaction that releases it. */
export interface ReleasedBlock {
  pos: number;
  node: PMNode;
}

/** A deferred block on screen: its element and the block it stands for. */
export interface Placeholder extends RunMember {
  readonly dom: HTMLElement;
  readonly node: PMNode;
  getPos(): number | undefined;
}

export interface ReleaseMeta {
  blocks: readonly ReleasedBlock[];
  /** Everything still deferred is mounted, and nothing is put back until `resume`. */
  last: boolean;
  cursor?: number;
  /** Drawn blocks put back as placeholders (ignored while everything is held drawn). */
  defer?: readonly ReleasedBlock[];
  /** Ends the hold of a full release. */
  resume?: boolean;
}

export const progressiveMountKey = new PluginKey<MountState>("progressiveMount");
export const RELEASE = "progressiveMountRelease";
export const PENDING_SPEC = { qvRelease: true };
/** Meta of the first load of a page loaded in parts (`partialLoad.ts`). */
export const LOADING = "progressiveMountLoading";

export interface LoadingMeta {
  /** Ids of the top-level blocks not loaded yet: they are deferred when they come. The plugin takes the set as its own. */
  unloaded: Set<string>;
  /** The page's pieces are still coming in: blocks come later with their ids (`LOADING_MORE`). */
  growing?: boolean;
}

/** Meta of a partial load's batch: ids of its blocks that come deferred (not known at the first load). */
export const LOADING_MORE = "progressiveMountLoadingMore";

export const blockId = (node: PMNode): string | null => (typeof node.attrs.id === "string" && node.attrs.id ? node.attrs.id : null);

function releaseMeta(tr: Transaction, meta: ReleaseMeta): Transaction {
  return tr.setMeta(RELEASE, meta).setMeta("addToHistory", false);
}

/** Marks `tr` as releasing the top-level blocks at `positions` (of `tr.doc`), or all of them. */
export function releaseBlocks(tr: Transaction, positions: number[] | "all"): Transaction {
  if (positions === "all") return releaseMeta(tr, { blocks: [], last: true });
  const blocks: ReleasedBlock[] = [];
  for (const pos of positions) {
    const node = tr.doc.nodeAt(pos);
    if (node?.type.name === "blockContainer") blocks.push({ pos, node });
  }
  return releaseMeta(tr, { blocks, last: false });
}

/** Marks `tr` as releasing the given blocks; `cursor` moves idle mounting on. */
export function releaseFound(tr: Transaction, blocks: readonly ReleasedBlock[], last: boolean, cursor?: number): Transaction {
  return releaseMeta(tr, { blocks, last, cursor });
}

/** Marks `tr` as releasing `blocks` and putting `defer` back as placeholders (blocks of `tr.doc`). */
export function redrawWindow(tr: Transaction, blocks: readonly ReleasedBlock[], defer: readonly ReleasedBlock[], resume = false): Transaction {
  return releaseMeta(tr, { blocks, last: false, defer, resume });
}

