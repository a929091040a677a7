import type { Rect } from "../types";

/** New elements mounted per animation frame at most; the rest wait for the following frames. */
export const MOUNT_PER_FRAME = 30;
/** The smallest batch a slow frame shrinks the next one to. */
export const MOUNT_MIN_PER_FRAME = 4;
/**
 * A batch whose own drawing (its render and commit) took longer than this halves the next batch. The
 * batch's own cost, not the frame's: a frame held by painting elsewhere is no quicker for a smaller batch,
 * and shrinking then only spreads the mount over more frames.
 */
const SLOW_BATCH_MS = 20;
/** A batch drawn quicker than this lets the next one grow again. */
const QUICK_BATCH_MS = 12;

export interface MountStep {
  /** The ids to draw now, sorted. */
  mounted: string[];
  /** Whether wanted ids are still waiting to be mounted. */
  more: boolean;
}

/**
 * One frame of progressive mounting. Ids already mounted that are still wanted stay; ids in `always`
 * (the selection, the element being edited) mount at once; the other new ids mount nearest the
 * viewport centre first, at most `limit` of them. Ids no longer wanted are dropped at once. When
 * `isLine` names connectors and not all new ids fit in one batch, a batch holds boxes or connectors,
 * never both, and the connectors come once every wanted box is in (a long line repaints its whole span
 * when it appears, and without its boxes it joins nothing).
 */
export function mountStep(
  mounted: ReadonlySet<string>,
  wanted: readonly string[],
  always: ReadonlySet<string>,
  rectOf: (id: string) => Rect | undefined,
  center: { x: number; y: number },
  limit = MOUNT_PER_FRAME,
  isLine: (id: string) => boolean = () => false,
): MountStep {
  const out: string[] = [];
  const boxes: { id: string; d: number }[] = [];
  const lines: { id: string; d: number }[] = [];
  for (const id of wanted) {
    if (mounted.has(id) || always.has(id)) {
      out.push(id);
      continue;
    }
    const r = rectOf(id);
    const d = r ? Math.hypot(r.x + r.w / 2 - center.x, r.y + r.h / 2 - center.y) : Infinity;
    (isLine(id) ? lines : boxes).push({ id, d });
  }
  // Everything that fits in one batch comes at once.
  const waiting = boxes.length + lines.length <= limit ? [...boxes, ...lines] : boxes.length > 0 ? boxes : lines;
  if (waiting.length > limit) waiting.sort((a, b) => a.d - b.d || (a.id < b.id ? -1 : 1));
  for (const w of waiting.slice(0, limit)) out.push(w.id);
  out.sort();
  return { mounted: out, more: boxes.length + lines.length > Math.min(limit, waiting.length) };
}

/**
 * The step while the camera moves: what is mounted stays (while it exists), the selection and the edited
 * element come in at once, and nothing else is mounted until the camera rests. Mounting a batch or dropping
 * the elements left behind repaints much of the view, which a frame of a pan or zoom cannot afford; the
 * margin mounted around the viewport covers a move until then.
 */
export function heldMountStep(
  mounted: ReadonlySet<string>,
  wanted: readonly string[],
  always: ReadonlySet<string>,
  exists: (id: string) => boolean,
): MountStep {
  const out = new Set<string>();
  for (const id of mounted) if (exists(id)) out.add(id);
  for (const id of always) if (exists(id)) out.add(id);
  return { mounted: [...out].sort(), more: wanted.some((id) => !out.has(id)) };
}

/**
 * The size of the next batch from how long the last one took to draw: halved after a slow batch (down
 * to `MOUNT_MIN_PER_FRAME`), grown by a quarter of the most after a quick one.
 */
export function nextMountLimit(limit: number, batchMs: number): number {
  if (batchMs > SLOW_BATCH_MS) return Math.max(MOUNT_MIN_PER_FRAME, Math.floor(limit / 2));
  if (batchMs < QUICK_BATCH_MS) return Math.min(MOUNT_PER_FRAME, limit + Math.ceil(MOUNT_PER_FRAME / 4));
  return limit;
}
