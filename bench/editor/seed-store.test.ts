// Writes the editor benchmark's long pages into a closed program's database
// file, through the store's own document storage and the content modules, so
// the file holds exactly what the program would have written. Run by run.mjs:
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_SIZES=20,2000 NV_BENCH_OUT=pages.json \
//     npx vitest run --root web --dir ../bench/editor
// Without NV_BENCH_DB it only checks the generated pages.
import { writeFileSync } from "node:fs";
import { expect, test } from "vitest";
import * as Y from "yjs";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { seedWorkspace } from "../store/seed-workspace";
import { generatedPage, paragraphPage, richPage } from "./page-gen";

const env = process.env;

test("generated pages fit the block schema", () => {
  const doc = treeToYDoc(generatedPage(60));
  const top = doc.getXmlFragment("content").get(0) as Y.XmlElement;
  expect(top.length).toBe(60);
  const types = new Set<string>();
  for (const container of top.toArray() as Y.XmlElement[]) types.add((container.get(0) as Y.XmlElement).nodeName);
  expect([...types].sort()).toEqual(["bulletListItem", "checkListItem", "heading", "numberedListItem", "paragraph"]);
});

test.skipIf(!env.NV_BENCH_DB)("seed the benchmark pages", () => {
  const workspaceId = env.NV_BENCH_WS!;
  // "start" is a one-block page to open before each measured one.
  const sizes = (env.NV_BENCH_SIZES ?? "start,20,2000,20000").split(",");
  const pages = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const made: { size: number | string; id: string; title: string }[] = [];
    for (const token of sizes) {
      // "plainN" is N paragraphs and "richN" N mostly rich blocks, opened side by side.
      const kind = /^(plain|rich)(\d+)$/.exec(token);
      const size = token === "start" || kind ? token : Number(token);
      if (typeof size === "number" && !(Number.isInteger(size) && size > 0)) throw new Error(`bad page size ${token}`);
      const title = size === "start" ? "Bench start" : `Bench ${size} blocks`;
      const node = createNode(index, { kind: "page", parentId: null, title, after: made.at(-1)?.id });
      const tree = kind ? (kind[1] === "rich" ? richPage(Number(kind[2])) : paragraphPage(Number(kind[2]))) : generatedPage(size === "start" ? 1 : (size as number));
      const body = treeToYDoc(tree);
      storage.appendUpdates(pageDocName(workspaceId, node.id), [Y.encodeStateAsUpdate(body)]);
      made.push({ size, id: node.id, title });
    }
    return made;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify(pages));
}, 120000);
