// Shared fixtures for the database tests: a workspace index with one
// database node and its document.
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { createDatabaseDocument } from "./create";
import type { RowContext } from "./rows";
import { readSnapshot } from "./snapshot";

export function makeDatabase(kind: "table" | "kanban" = "table") {
  const index = new Y.Doc();
  const db = new Y.Doc();
  const dbId = createNode(index, { kind: "database", title: "Tasks", userId: "u1" }).id;
  const ids = createDatabaseDocument(db, "u1", kind)!;
  let clock = 1_700_000_000_000;
  const ctx: RowContext = { index, db, dbId, userId: "u1", now: clock };
  const at = (now: number): RowContext => ({ ...ctx, now: (clock = now) });
  const snap = () => readSnapshot(db, index, dbId);
  return { index, db, dbId, ids, ctx, at, snap };
}
