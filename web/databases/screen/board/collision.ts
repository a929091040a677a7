// Where a dragged board card or column lands: the card under the pointer,
// else the column under it (or the horizontally nearest one) and in it the
// card nearest by centre, or the column itself when it has no other card.
import { closestCenter, type Collision, type CollisionDetection } from "@dnd-kit/core";

export interface DragData {
  kind: "card" | "column";
  groupKey: string;
}

type Rect = { left: number; top: number; width: number; height: number };
const inside = (r: Rect, x: number, y: number) => x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height;
const centre = (r: Rect) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });

export const boardCollision: CollisionDetection = (args) => {
  const { active, droppableContainers, droppableRects, collisionRect, pointerCoordinates } = args;
  const kind = (active.data.current as DragData | undefined)?.kind;
  const columns = droppableContainers.filter((c) => (c.data.current as DragData | undefined)?.kind === "column");
  if (kind === "column") return closestCenter({ ...args, droppableContainers: columns });
  const point = pointerCoordinates ?? centre(collisionRect);
  const cards = droppableContainers.filter((c) => c.id !== active.id && (c.data.current as DragData | undefined)?.kind === "card");
  const hit = (id: Collision["id"]): Collision[] => [{ id, data: { droppableContainer: droppableContainers.find((c) => c.id === id), value: 0 } }];

  for (const c of cards) {
    const r = droppableRects.get(c.id);
    if (r && inside(r, point.x, point.y)) return hit(c.id);
  }
  let column = columns.find((c) => {
    const r = droppableRects.get(c.id);
    return r && inside(r, point.x, point.y);
  });
  if (!column) {
    let best = Infinity;
    for (const c of columns) {
      const r = droppableRects.get(c.id);
      if (!r) continue;
      const d = point.x < r.left ? r.left - point.x : point.x > r.left + r.width ? point.x - r.left - r.width : 0;
      if (d < best) (best = d), (column = c);
    }
  }
  if (!column) return [];
  const key = (column.data.current as DragData).groupKey;
  const mid = centre(collisionRect);
  let nearest: Collision["id"] | null = null;
  let best = Infinity;
  for (const c of cards) {
    if ((c.data.current as DragData).groupKey !== key) continue;
    const r = droppableRects.get(c.id);
    if (!r) continue;
    const m = centre(r);
    const d = Math.hypot(m.x - mid.x, m.y - mid.y);
    if (d < best) (best = d), (nearest = c.id);
  }
  return hit(nearest ?? column.id);
};

/**
 * The place a card takes in a column's list without it: over a card, that
 * card's place (after it when the dragged card's centre is below the card's
 * centre); over the column, the end.
 */
export function dropIndex(list: readonly string[], overCard: string | null, below: boolean): number {
  if (overCard === null) return list.length;
  const at = list.indexOf(overCard);
  if (at < 0) return list.length;
  return below ? at + 1 : at;
}

/** The card's neighbour at a place of a column's list (without the card). */
export function dropAnchor(list: readonly string[], index: number): { before?: string; after?: string } {
  if (index < list.length) return { before: list[index] };
  return list.length ? { after: list[list.length - 1] } : {};
}

/** The grouping's stored order after dragging one shown column onto another; hidden keys come last. */
export function reorderedKeys(shown: readonly string[], hidden: readonly string[], moved: string, target: string): string[] {
  const from = shown.indexOf(moved);
  const to = shown.indexOf(target);
  if (from < 0 || to < 0 || from === to) return [...shown, ...hidden.filter((k) => !shown.includes(k))];
  const out = shown.filter((k) => k !== moved);
  out.splice(to, 0, moved);
  return [...out, ...hidden.filter((k) => !shown.includes(k))];
}
