// Writes the tool benchmark's documents into a closed program's database
// file: a page of 2,000 blocks, a database of 10,000 rows and an empty canvas
// page. Run by run.mjs:
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_OUT=docs.json npx vitest run --root web --dir ../bench/ai-tools
import { writeFileSync } from "node:fs";
import { test } from "vitest";
import * as Y from "yjs";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { dbDocName, pageDocName } from "@/content/names";
import { createDatabaseDocument } from "@/databases/create";
import { addProperty } from "@/databases/schema";
import { addRow, type RowContext } from "@/databases/rows";
import { seedWorkspace } from "../store/seed-workspace";
import { paragraphPage } from "../editor/page-gen";

const env = process.env;

test.skipIf(!env.NV_BENCH_DB)("seed the tool benchmark documents", () => {
  const ws = env.NV_BENCH_WS!;
  const made = seedWorkspace(env.NV_BENCH_DB!, ws, (index, storage) => {
    const page = createNode(index, { kind: "page", parentId: null, title: "Bench 2000 blocks", userId: "bench" });
    storage.appendUpdates(pageDocName(ws, page.id), [Y.encodeStateAsUpdate(treeToYDoc(paragraphPage(2000)))]);
    const node = createNode(index, { kind: "database", parentId: null, title: "Bench 10000 rows", userId: "bench" });
    const db = new Y.Doc();
    createDatabaseDocument(db, "bench", "table");
    addProperty(db, { name: "Count", type: "number" });
    const ctx: RowContext = { index, db, dbId: node.id, userId: "bench" };
    for (let i = 0; i < 10000; i++) addRow(ctx, { title: `Row ${i}` });
    storage.appendUpdates(dbDocName(ws, node.id), [Y.encodeStateAsUpdate(db)]);
    const board = createNode(index, { kind: "page", parentId: null, title: "Bench board", mode: "canvas", userId: "bench" });
    return { pageId: page.id, dbId: node.id, boardId: board.id };
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify(made));
}, 300000);
