// Unique row numbers handed out by this device (local workspaces), and
// applying numbers that come from the server.
import * as Y from "yjs";
import { childIdsOf, getNode } from "@/content/index-doc";
import { NUMBERING } from "@/content/origins";
import { metaMap, nextNumber, rowsMap, transactDb } from "./doc";
import { readPropertyList } from "./schema-read";
import { isValidNumber } from "./unique-key";
import { MAX_ROW_NUMBER } from "./types";

const numberOf = (db: Y.Doc, rowId: string): unknown => {
  const r = rowsMap(db).get(rowId);
  return r instanceof Y.Map ? r.get("number") : undefined;
};

export const hasUniqueIdProperty = (db: Y.Doc): boolean => readPropertyList(db).some((p) => p.type === "unique_id");

/** The database's rows in the index (trashed ones included) that have no valid number yet. */
export function unnumberedRows(db: Y.Doc, index: Y.Doc, dbId: string): string[] {
  return childIdsOf(index, dbId).filter((id) => getNode(index, id)?.kind === "page" && !isValidNumber(numberOf(db, id)));
}

/**
 * Numbers every row without a valid number, oldest first, continuing after
 * both `nextNumber` and the highest number in use. Returns what it assigned.
 */
export function numberRowsLocally(db: Y.Doc, index: Y.Doc, dbId: string): Map<string, number> {
  const assigned = new Map<string, number>();
  if (!hasUniqueIdProperty(db)) return assigned;
  const todo = unnumberedRows(db, index, dbId)
    .map((id) => getNode(index, id)!)
    .sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  if (todo.length === 0) return assigned;
  let highest = 0;
  rowsMap(db).forEach((r) => {
    const n = r instanceof Y.Map ? r.get("number") : undefined;
    if (isValidNumber(n) && n > highest) highest = n;
  });
  let next = Math.max(nextNumber(db), highest + 1);
  for (const node of todo) {
    if (next > MAX_ROW_NUMBER) break;
    assigned.set(node.id, next++);
  }
  transactDb(
    db,
    () => {
      for (const [id, n] of assigned) {
        let r = rowsMap(db).get(id);
        if (!(r instanceof Y.Map)) {
          r = new Y.Map<unknown>();
          rowsMap(db).set(id, r);
        }
        r.set("number", n);
      }
      metaMap(db).set("nextNumber", next);
    },
    NUMBERING,
  );
  return assigned;
}

/**
 * Local numbering as the screens and row operations run it: only on the tab
 * that leads the store, so two tabs never hand out the same numbers.
 */
export function runLocalNumbering(
  db: Y.Doc,
  index: Y.Doc,
  dbId: string,
  isLeader: (() => boolean) | undefined,
): Map<string, number> {
  if (isLeader && !isLeader()) return new Map();
  return numberRowsLocally(db, index, dbId);
}

/** Writes the valid numbers that differ from the stored ones, in one transaction. */
export function applyNumbers(db: Y.Doc, numbers: ReadonlyMap<string, unknown> | Record<string, unknown>, origin: unknown = NUMBERING): number {
  const entries = numbers instanceof Map ? [...numbers.entries()] : Object.entries(numbers);
  const todo = entries.filter(([id, n]) => typeof id === "string" && isValidNumber(n) && numberOf(db, id) !== n);
  if (todo.length === 0) return 0;
  transactDb(
    db,
    () => {
      for (const [id, n] of todo) {
        let r = rowsMap(db).get(id);
        if (!(r instanceof Y.Map)) {
          r = new Y.Map<unknown>();
          rowsMap(db).set(id, r);
        }
        r.set("number", n);
      }
    },
    origin,
  );
  return todo.length;
}
