// The cache of computed node positions, one meta entry per workspace, written
// at most once every 10 seconds while the layout keeps changing.
import type { Store } from "@/store/store-api";
import type { Positions } from "./types";

export type LayoutStore = Pick<Store, "getMeta" | "setMeta">;

export const LAYOUT_WRITE_DELAY_MS = 1000;
export const LAYOUT_WRITE_INTERVAL_MS = 10000;

export function layoutKey(workspaceId: string): string {
  return `graph_layout:v3:${workspaceId}`;
}

/** The stored positions, or undefined when there are none or they can't be read. */
export async function loadLayout(store: LayoutStore, workspaceId: string): Promise<Record<string, unknown> | undefined> {
  try {
    const value = await store.getMeta<unknown>(layoutKey(workspaceId));
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}

/** Forgets the workspace's positions by storing an empty object. */
export async function resetLayout(store: LayoutStore, workspaceId: string): Promise<void> {
  try {
    await store.setMeta(layoutKey(workspaceId), {});
  } catch {
    // A failed reset leaves the old layout; the next save replaces it.
  }
}

export interface LayoutSaver {
  /** Keeps the latest positions and schedules a write when none is pending. */
  save(positions: Positions): void;
  /** Writes a pending save now. */
  flush(): Promise<void>;
  /** Drops a pending save. */
  cancel(): void;
}

export function createLayoutSaver(store: LayoutStore, workspaceId: string): LayoutSaver {
  const key = layoutKey(workspaceId);
  let pending: Positions | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastWrite = -Infinity;

  const write = async (): Promise<void> => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const positions = pending;
    pending = null;
    if (!positions) return;
    lastWrite = Date.now();
    try {
      await store.setMeta(key, positions);
    } catch {
      // The layout is only a cache; the next save tries again.
    }
  };

  return {
    save(positions) {
      pending = positions;
      if (timer !== null) return;
      const delay = Math.max(LAYOUT_WRITE_DELAY_MS, lastWrite + LAYOUT_WRITE_INTERVAL_MS - Date.now());
      timer = setTimeout(() => void write(), delay);
    },
    flush: () => (timer !== null ? write() : Promise.resolve()),
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
    },
  };
}
