// Writes the tree benchmark's workspace into a closed program's database file:
// NV_BENCH_FOLDERS top-level folders (default 100), each holding pages up to
// NV_BENCH_NODES nodes in all (default 10,000). Only the index document is
// written; the sidebar draws the tree from it.
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_OUT=seed.json npx vitest run --root web --dir ../bench/tree seed-tree
import { writeFileSync } from "node:fs";
import { test } from "vitest";
import { createNode } from "@/content/index-doc";
import { seedWorkspace } from "../store/seed-workspace";

const env = process.env;

test.skipIf(!env.NV_BENCH_DB)("seed the tree workspace", () => {
  const nodes = Number(env.NV_BENCH_NODES ?? 10000);
  const folderCount = Number(env.NV_BENCH_FOLDERS ?? 100);
  const perFolder = Math.ceil((nodes - folderCount) / folderCount);
  const seeded = seedWorkspace(env.NV_BENCH_DB!, env.NV_BENCH_WS!, (index) => {
    const folders: string[] = [];
    let pages = 0;
    index.transact(() => {
      for (let f = 0; f < folderCount; f++) {
        const folder = createNode(index, { kind: "folder", parentId: null, title: `Folder ${String(f).padStart(3, "0")}` }).id;
        folders.push(folder);
        for (let p = 0; p < perFolder && folderCount + pages < nodes; p++, pages++) {
          createNode(index, { kind: "page", parentId: folder, title: `Page ${f}.${p}` });
        }
      }
    });
    return { folders, pages };
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ folders: seeded.folders, nodes: seeded.folders.length + seeded.pages }));
}, 600000);
