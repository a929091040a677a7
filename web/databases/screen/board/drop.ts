// What dropping a card into a board column writes: the grouping value the
// column stands for, and the card's place unless the board is sorted.
import type { Property } from "../../types";
import { NONE_GROUP } from "../../views/group";
import type { MoveCardInput } from "../../rows";

export interface BoardDrop {
  rowId: string;
  fromKey: string;
  toKey: string;
  /** The card it lands before or after, in the target column. */
  before?: string;
  after?: string;
}

/** The cell value after moving a card from one group to another. */
export function droppedValue(p: Property, cell: unknown, fromKey: string, toKey: string): unknown {
  switch (p.type) {
    case "checkbox":
      return toKey === "checked";
    case "person": {
      const list = Array.isArray(cell) ? cell.filter((x): x is string => typeof x === "string") : [];
      const kept = list.filter((id) => id !== fromKey);
      if (toKey !== NONE_GROUP && !kept.includes(toKey)) kept.push(toKey);
      return kept.length ? kept : null;
    }
    default:
      return toKey === NONE_GROUP ? null : toKey;
  }
}

/** The `moveCard` input of a drop; null when nothing changes. */
export function boardMove(p: Property, cell: unknown, drop: BoardDrop, sorted: boolean): MoveCardInput | null {
  const input: MoveCardInput = {};
  if (drop.fromKey !== drop.toKey) input.set = { propId: p.id, value: droppedValue(p, cell, drop.fromKey, drop.toKey) };
  if (!sorted) {
    if (drop.before !== undefined && drop.before !== drop.rowId) input.before = drop.before;
    else if (drop.after !== undefined && drop.after !== drop.rowId) input.after = drop.after;
  }
  return input.set || input.before !== undefined || input.after !== undefined ? input : null;
}
