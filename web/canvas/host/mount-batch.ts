import type { Rect } from "../types";

/** New elements mounted per animation frame; the rest wait for the following frames. */
export const MOUNT_PER_FRAME = 30;

export interface MountStep {
  /** The ids to draw now, sorted. */
  mounted: string[];
  /** Whether wanted ids are still waiting to be mounted. */
  more: boolean;
}

/**
 * One frame of progressive mounting. Ids already mounted that are still wanted stay; ids in `always`
 * (the selection, the element being edited) mount at once; the other new ids mount nearest the
 * viewport centre first, at most `limit` of them. Ids no longer wanted are dropped at once.
 */
export function mountStep(
  mounted: ReadonlySet<string>,
  wanted: readonly string[],
  always: ReadonlySet<string>,
  rectOf: (id: string) => Rect | undefined,
  center: { x: number; y: number },
  limit = MOUNT_PER_FRAME,
): MountStep {
  const out: string[] = [];
  const waiting: { id: string; d: number }[] = [];
  for (const id of wanted) {
    if (mounted.has(id) || always.has(id)) {
      out.push(id);
      continue;
    }
    const r = rectOf(id);
    const d = r ? Math.hypot(r.x + r.w / 2 - center.x, r.y + r.h / 2 - center.y) : Infinity;
    waiting.push({ id, d });
  }
  if (waiting.length > limit) waiting.sort((a, b) => a.d - b.d || (a.id < b.id ? -1 : 1));
  for (const w of waiting.slice(0, limit)) out.push(w.id);
  out.sort();
  return { mounted: out, more: waiting.length > limit };
}
