// Writes the memory benchmark's workspace into a closed program's database
// file: NV_BENCH_PAGES pages (default 1,000) of 20 paragraphs each, spread over 10
// folders.
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_PAGES=1000 NV_BENCH_OUT=seed.json \
//     npx vitest run --root web --dir ../bench/memory seed-memory
import { writeFileSync } from "node:fs";
import { test } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { seedWorkspace } from "../store/seed-workspace";
import { textMaker, vocabulary } from "../store/text-gen";

const env = process.env;

test.skipIf(!env.NV_BENCH_DB)("seed the memory workspace", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const pages = Number(env.NV_BENCH_PAGES ?? 1000);
  const text = textMaker(vocabulary(), 23);
  const count = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const folders = Array.from({ length: 10 }, (_, i) => createNode(index, { kind: "folder", parentId: null, title: `Folder ${i + 1}` }).id);
    for (let i = 0; i < pages; i++) {
      const id = createNode(index, { kind: "page", parentId: folders[i % folders.length], title: text(3) }).id;
      const body = Array.from({ length: 20 }, () => blockContainer(paragraph([{ type: "text", text: text(14) }])));
      storage.appendUpdates(pageDocName(workspaceId, id), [Y.encodeStateAsUpdate(treeToYDoc(docFromBlocks(body)))]);
    }
    return pages;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ pages: count }));
}, 900000);
