// Writes the database benchmark's databases into a closed program's database
// file through the store's document storage and the database modules, so the
// file holds what the program would have written. Run by run.mjs:
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_SIZES=20,10000 NV_BENCH_OUT=dbs.json \
//     npx vitest run --root web --dir ../bench/databases
import { writeFileSync } from "node:fs";
import { test } from "vitest";
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { dbDocName } from "@/content/names";
import { createDatabaseDocument } from "@/databases/create";
import { addOption, addProperty } from "@/databases/schema";
import { addRow, type RowContext } from "@/databases/rows";
import { readPropertyList } from "@/databases/schema-read";
import { seedWorkspace } from "../store/seed-workspace";

const env = process.env;

test.skipIf(!env.NV_BENCH_DB)("seed the benchmark databases", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const sizes = (env.NV_BENCH_SIZES ?? "20,10000").split(",").map(Number);
  const made = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const out: { size: number; id: string }[] = [];
    for (const size of sizes) {
      const node = createNode(index, { kind: "database", parentId: null, title: `Bench ${size} rows`, userId: "bench" });
      const db = new Y.Doc();
      createDatabaseDocument(db, "bench", "table");
      const num = addProperty(db, { name: "Count", type: "number" });
      const sel = addProperty(db, { name: "Kind", type: "select" });
      const opts = ["Red", "Green", "Blue", "Grey"].map((name) => addOption(db, sel, { name }));
      const date = addProperty(db, { name: "Due", type: "date" });
      const text = addProperty(db, { name: "Notes", type: "text" });
      const status = addProperty(db, { name: "Status", type: "status" });
      const statusOpts = readPropertyList(db).find((p) => p.id === status)!.options.map((o) => o.id);
      const ctx: RowContext = { index, db, dbId: node.id, userId: "bench" };
      for (let i = 0; i < size; i++) {
        const day = `2025-${String((i % 12) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`;
        addRow(ctx, {
          title: `Row ${i}`,
          cells: { [num]: i * 7, [sel]: opts[i % 4], [date]: { start: day }, [text]: `Note ${i} about something`, [status]: statusOpts[i % 3] },
        });
      }
      storage.appendUpdates(dbDocName(workspaceId, node.id), [Y.encodeStateAsUpdate(db)]);
      out.push({ size, id: node.id });
    }
    return out;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify(made));
}, 300000);
