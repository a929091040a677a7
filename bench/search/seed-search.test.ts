// Writes the search benchmark's workspace into a closed program's database
// file through the store's own document storage: pages in the tree with a
// title and six paragraphs drawn from a vocabulary of Zipf-like frequency (the
// first word is in most paragraphs, as "the" is in prose), a rare word on five
// pages; the program's own indexer then builds the full-text index.
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_PAGES=10000 NV_BENCH_OUT=seed.json \
//     npx vitest run --root web --dir ../bench/search seed-search
// Without NV_BENCH_DB it only checks the generated text.
import { writeFileSync } from "node:fs";
import { expect, test } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { seedWorkspace } from "../store/seed-workspace";
import { textMaker, vocabulary } from "../store/text-gen";

const env = process.env;
export const RARE = "quillwort";

test("the generated text favours the first words", () => {
  const words = vocabulary();
  const text = textMaker(words, 1)(5000).split(" ");
  const count = (w: string) => text.filter((t) => t === w).length;
  expect(count(words[0])).toBeGreaterThan(count(words[50]) * 10);
  expect(new Set(words).size).toBe(3000);
});

test.skipIf(!env.NV_BENCH_DB)("seed the search workspace", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const pages = Number(env.NV_BENCH_PAGES ?? 10000);
  const words = vocabulary();
  const text = textMaker(words, 11);
  const ids = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const made: string[] = [];
    for (let i = 0; i < pages; i++) {
      const id = createNode(index, { kind: "page", parentId: null, title: text(3) }).id;
      const body = Array.from({ length: 6 }, (_, k) => {
        const line = text(20);
        return blockContainer(paragraph([{ type: "text", text: k === 2 && i % Math.floor(pages / 5) === 7 ? `${line} ${RARE}` : line }]));
      });
      storage.appendUpdates(pageDocName(workspaceId, id), [Y.encodeStateAsUpdate(treeToYDoc(docFromBlocks(body)))]);
      made.push(id);
    }
    return made;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ pages: ids.length, words: words.slice(0, 40) }));
}, 600000);
