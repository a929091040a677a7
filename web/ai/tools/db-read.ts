// Database rows and schema as the model reads them: cells by property name.
import type * as Y from "yjs";
import { getNode, isInTrash, type IndexNode } from "@/content/index-doc";
import { formatRowKey, readCell } from "@/databases/cells";
import type { DatabaseSnapshot } from "@/databases/snapshot";
import type { Property, SnapshotRow } from "@/databases/types";
import { ToolError } from "./context";

export const DATABASE_UNTITLED = "Untitled database";

/** A value a person reads: option names, dates, numbers; null when empty. */
export function cellForModel(p: Property, row: SnapshotRow): unknown {
  const v = readCell(p, row);
  if (p.type === "checkbox") return v === true;
  if (p.type === "unique_id") return typeof v === "number" ? formatRowKey(p.prefix, v) : null;
  if (v === null || v === undefined || v === "") return null;
  if (p.type === "select" || p.type === "status") return p.options.find((o) => o.id === v)?.name ?? null;
  if (p.type === "multi_select") {
    const names = (Array.isArray(v) ? v : []).map((id) => p.options.find((o) => o.id === id)?.name).filter(Boolean);
    return names.length ? names : null;
  }
  if (Array.isArray(v) && v.length === 0) return null;
  return v;
}

/** Cells by property name without the title; empty values are left out (a checkbox always shows). */
export function cellsForModel(props: readonly Property[], row: SnapshotRow): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const p of props) {
    if (p.type === "title") continue;
    const v = cellForModel(p, row);
    if (p.type === "unique_id" || p.type === "checkbox" || (v !== null && v !== undefined)) out[p.name] = v;
  }
  return out;
}

export function rowTitle(snap: DatabaseSnapshot, row: SnapshotRow, node: IndexNode | null): string {
  const t = snap.titlePropId ? row.cells[snap.titlePropId] : undefined;
  return (typeof t === "string" && t) || node?.title || "";
}

/** The database node, checked for a write or a read. */
export function requireDatabase(index: Y.Doc, id: unknown, write = false): IndexNode {
  const node = typeof id === "string" ? getNode(index, id) : null;
  if (!node || node.kind !== "database") throw new ToolError(`Database not found: ${String(id)}`, { databaseId: id });
  if (node.encrypted) throw new ToolError("This database is end-to-end encrypted. Open it in the Norvane app.", { databaseId: id });
  if (isInTrash(index, node.id)) {
    if (write) throw new ToolError("Cannot change a trashed database", { databaseId: id });
    throw new ToolError(`Database not found: ${String(id)}`, { databaseId: id });
  }
  return node;
}

export function requireRowNode(index: Y.Doc, dbId: string, rowId: unknown): IndexNode {
  const node = typeof rowId === "string" ? getNode(index, rowId) : null;
  if (!node || node.kind !== "page" || node.parentId !== dbId) throw new ToolError(`Row not found: ${String(rowId)}`, { rowId });
  return node;
}
