// Writes the graph benchmark's workspace into a closed program's database
// file through the store's own document storage: pages in the tree, each
// body mentioning other pages, so the program's indexer builds the links.
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_PAGES=3000 NV_BENCH_LINKS=6000 NV_BENCH_OUT=seed.json \
//     npx vitest run --root web --dir ../bench/graph seed-graph
// Without NV_BENCH_DB it only checks the generated links.
import { writeFileSync } from "node:fs";
import { expect, test } from "vitest";
import * as Y from "yjs";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { seedWorkspace } from "../store/seed-workspace";
import { hash } from "@/graph/hash";
import type { JsonNode } from "@/content/blocks/types";

const env = process.env;

/** For each page, the pages it mentions: `links` in all, never itself, a few hubs linked often. */
export function benchLinks(pages: number, links: number): number[][] {
  const out: number[][] = Array.from({ length: pages }, () => []);
  for (let k = 0; k < links; k++) {
    const source = k % pages;
    const r = hash(`link-${k}`, 11);
    // A quarter of the links go to the first 1% of pages.
    let target = r < 0.25 ? Math.floor(hash(`hub-${k}`, 12) * Math.max(1, pages / 100)) : Math.floor(hash(`t-${k}`, 13) * pages);
    if (target === source) target = (target + 1) % pages;
    out[source].push(target);
  }
  return out;
}

function body(targets: string[]): JsonNode {
  const inline: JsonNode[] = [{ type: "text", text: "See " }];
  for (const id of targets) inline.push({ type: "pageMention", attrs: { pageId: id } }, { type: "text", text: " and " });
  return { type: "doc", content: [{ type: "blockGroup", content: [{ type: "blockContainer", attrs: { id: "b1" }, content: [{ type: "paragraph", content: inline }] }] }] };
}

test("the generated links have the asked count and no self-links", () => {
  const links = benchLinks(300, 600);
  expect(links.flat()).toHaveLength(600);
  links.forEach((targets, i) => expect(targets).not.toContain(i));
});

test.skipIf(!env.NV_BENCH_DB)("seed the graph workspace", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const pages = Number(env.NV_BENCH_PAGES ?? 3000);
  const links = benchLinks(pages, Number(env.NV_BENCH_LINKS ?? 6000));
  const ids = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const made: string[] = [];
    for (let i = 0; i < pages; i++) made.push(createNode(index, { kind: "page", parentId: null, title: `Graph page ${i}` }).id);
    links.forEach((targets, i) => {
      storage.appendUpdates(pageDocName(workspaceId, made[i]), [Y.encodeStateAsUpdate(treeToYDoc(body(targets.map((t) => made[t]))))]);
    });
    return made;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ pages: ids.length, links: links.flat().length }));
}, 300000);
