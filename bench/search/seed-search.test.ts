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

const env = process.env;
const SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "di", "pa", "fe", "gu", "ha", "zo", "bi", "ce", "ar", "en", "ost", "ul"];
export const RARE = "quillwort";

/** Deterministic numbers in 0..1. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
}

/** 3,000 distinct words; the one at index i is drawn with weight 1 / (i + 1). */
export function vocabulary(): string[] {
  const r = random(7);
  const words = new Set<string>();
  while (words.size < 3000) {
    const n = 2 + Math.floor(r() * 3);
    words.add(Array.from({ length: n }, () => SYLLABLES[Math.floor(r() * SYLLABLES.length)]).join(""));
  }
  return [...words];
}

export function textMaker(words: string[], seed: number): (n: number) => string {
  const cumulative: number[] = [];
  let total = 0;
  words.forEach((_, i) => cumulative.push((total += 1 / (i + 1))));
  const r = random(seed);
  const draw = () => {
    const x = r() * total;
    let lo = 0;
    let hi = cumulative.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (cumulative[mid] < x) lo = mid + 1;
      else hi = mid;
    }
    return words[lo];
  };
  return (n) => Array.from({ length: n }, draw).join(" ");
}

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
