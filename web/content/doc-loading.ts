// A document still being loaded piece by piece, as a view that may use it
// before the last piece is in sees it: which items of its block group the
// pieces still to come change (see `planLoad` in the store), so the view
// uses only what stays as it is.
import type * as Y from "yjs";

export interface DocLoading {
  /** Every piece is in. */
  readonly whole: boolean;
  /** Children of the block group once whole (an upper bound). */
  readonly groupChildren: number;
  /** True while nothing of the group may be used yet (a piece to come changes the root or the group itself). */
  readonly unsettled: boolean;
  /** True while a piece to come changes the group child held by `item`. */
  blocked(item: Y.Item): boolean;
  /** True while a piece to come inserts group children right after `item`. */
  insertsAfter(item: Y.Item): boolean;
  /** Time spent applying pieces so far, in ms. */
  readonly busyMs: number;
  /** Calls `listener` after each piece and once whole; returns its removal. */
  onProgress(listener: () => void): () => void;
  /** Applies every piece still to come now. */
  finish(): void;
  /**
   * Holds the pieces still to come (a view setting itself up on what is in);
   * answers the release. A hold ends by itself after `HOLD_MS`.
   */
  hold(): () => void;
}

/** The longest a view may hold a document's pieces. */
export const HOLD_MS = 400;

const loadings = new WeakMap<Y.Doc, DocLoading>();

/** The load under way of `doc`, or null once it is whole (or when it was loaded at once). */
export function docLoading(doc: Y.Doc | null | undefined): DocLoading | null {
  const loading = doc ? loadings.get(doc) : undefined;
  return loading && !loading.whole ? loading : null;
}

export function setDocLoading(doc: Y.Doc, loading: DocLoading | null): void {
  if (loading) loadings.set(doc, loading);
  else loadings.delete(doc);
}

// Hazard kinds, as the store's load plan writes them (any other: nothing is usable before its piece).
const BLOCK = 1;
const AFTER = 2;

/** The hazards of a load plan against the number of pieces applied so far. */
export class PieceHazards {
  /** Pieces applied. */
  applied = 0;
  /** The last piece that changes something other than the group's children (-1: none). */
  private readonly wholeUntil: number;
  /** Block id ("client:clock") to the last piece that changes it. */
  private readonly blocks = new Map<string, number>();
  /** Per client: sorted clocks after which pieces insert, with the last such piece. */
  private readonly after = new Map<number, { clocks: number[]; pieces: number[] }>();

  constructor(flat: Float64Array) {
    let whole = -1;
    const after = new Map<number, Map<number, number>>();
    for (let i = 0; i + 3 < flat.length; i += 4) {
      const piece = flat[i];
      const kind = flat[i + 1];
      const client = flat[i + 2];
      const clock = flat[i + 3];
      if (kind === BLOCK) {
        const key = `${client}:${clock}`;
        this.blocks.set(key, Math.max(piece, this.blocks.get(key) ?? -1));
      } else if (kind === AFTER) {
        let m = after.get(client);
        if (!m) after.set(client, (m = new Map()));
        m.set(clock, Math.max(piece, m.get(clock) ?? -1));
      } else whole = Math.max(whole, piece);
    }
    this.wholeUntil = whole;
    for (const [client, m] of after) {
      const clocks = [...m.keys()].sort((a, b) => a - b);
      this.after.set(client, { clocks, pieces: clocks.map((c) => m.get(c)!) });
    }
  }

  get unsettled(): boolean {
    return this.wholeUntil >= this.applied;
  }

  blocked(item: Y.Item): boolean {
    const last = this.blocks.get(`${item.id.client}:${item.id.clock}`);
    return last !== undefined && last >= this.applied;
  }

  insertsAfter(item: Y.Item): boolean {
    const entry = this.after.get(item.id.client);
    if (!entry) return false;
    const { clocks, pieces } = entry;
    const from = item.id.clock;
    const to = from + item.length;
    let lo = 0;
    let hi = clocks.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (clocks[mid] < from) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < clocks.length && clocks[i] < to; i++) if (pieces[i] >= this.applied) return true;
    return false;
  }
}
