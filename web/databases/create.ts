// Creating database documents, filling one from a table of text, and
// replacing a person id across a database.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { LOCAL } from "@/content/origins";
import { propertiesMap, rowsMap, transactDb } from "./doc";
import { initDatabase, type InitResult } from "./init";
import { addRow, combinedChange, type RowContext } from "./rows";
import { addProperty, deleteProperty } from "./schema";
import { readPropertyList } from "./schema-read";
import { addDateColumns } from "./tasks";
import { joinLines } from "./text";
import { TEXT_LIMIT } from "./types";

export interface CreatedDatabase extends InitResult {
  dateColumns: string[];
}

/** A new database document in the current layout; a board also gets the date columns. Null when already set up. */
export function createDatabaseDocument(db: Y.Doc, userId: string, firstView: "table" | "kanban"): CreatedDatabase | null {
  const ids = initDatabase(db, userId, firstView, 2);
  if (!ids) return null;
  const dateColumns = firstView === "kanban" ? addDateColumns(db, { after: ids.secondId }) : [];
  return { ...ids, dateColumns };
}

export interface TableText {
  columns: string[];
  rows: string[][];
}

export interface FillOptions {
  batchSize?: number;
  onProgress?: (done: number, total: number) => void;
  /** Waits between batches so the page stays responsive. */
  yieldToPage?: () => Promise<void>;
}

const pageTurn = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** Turns a table of text into the database's properties and rows. */
export async function fillFromTable(
  db: Y.Doc,
  index: Y.Doc,
  dbId: string,
  userId: string,
  opts: FillOptions,
  table: TableText,
): Promise<{ titleId: string; textProps: string[] }> {
  const names = table.columns.length ? table.columns : ["Name"];
  const title = readPropertyList(db).find((p) => p.type === "title");
  if (!title) throw new Error("The database has no title property");
  const textProps: string[] = [];
  transactDb(db, () => {
    propertiesMap(db).get(title.id)!.set("name", (names[0] ?? "Name").trim());
    for (const p of readPropertyList(db)) if (p.id !== title.id) deleteProperty(db, p.id);
    let after = title.id;
    for (const name of names.slice(1)) {
      after = addProperty(db, { name, type: "text", after });
      textProps.push(after);
    }
  });
  const size = Math.max(1, opts.batchSize ?? 200);
  const total = table.rows.length;
  let last: string | undefined;
  for (let start = 0; start < total; start += size) {
    const ctx: RowContext = { index, db, dbId, userId, actionId: newId() };
    combinedChange(ctx, () => {
      for (const cells of table.rows.slice(start, start + size)) {
        const values: Record<string, unknown> = {};
        textProps.forEach((id, i) => {
          const v = cells[i + 1];
          if (typeof v === "string" && v !== "") values[id] = v.slice(0, TEXT_LIMIT);
        });
        const rowTitle = joinLines(cells[0] ?? "").trim().slice(0, TEXT_LIMIT);
        last = addRow(ctx, { title: rowTitle, cells: values, after: last });
      }
    });
    opts.onProgress?.(Math.min(start + size, total), total);
    if (start + size < total) await (opts.yieldToPage ?? pageTurn)();
  }
  return { titleId: title.id, textProps };
}

/** Replaces one user id by another in every row's people fields and person cells; returns the count. */
export function remapPerson(db: Y.Doc, oldId: string, newIdValue: string): number {
  if (oldId === newIdValue) return 0;
  const personProps = readPropertyList(db)
    .filter((p) => p.type === "person")
    .map((p) => p.id);
  let count = 0;
  db.transact(() => {
    rowsMap(db).forEach((r) => {
      if (!(r instanceof Y.Map)) return;
      for (const k of ["createdBy", "editedBy", "trashedBy"]) {
        if (r.get(k) === oldId) {
          r.set(k, newIdValue);
          count++;
        }
      }
      for (const id of personProps) {
        const v = r.get(id);
        if (!Array.isArray(v) || !v.includes(oldId)) continue;
        const next: unknown[] = [];
        for (const x of v) {
          const y = x === oldId ? newIdValue : x;
          if (x === oldId) count++;
          if (!next.includes(y)) next.push(y);
        }
        r.set(id, next);
      }
    });
  }, LOCAL);
  return count;
}
