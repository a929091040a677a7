// Writes the canvas benchmark's two canvas pages into a closed program's database
// through the store's own document storage: "Big board" with the generated
// board, "Empty board" with nothing on it.
//   NV_BENCH_DB=… NV_BENCH_WS=… NV_BENCH_ELEMENTS=5000 NV_BENCH_OUT=seed.json \
//     npx vitest run --root web --dir ../bench/canvas seed-canvas
// Without NV_BENCH_DB it only checks the generated board.
import { writeFileSync } from "node:fs";
import { expect, test } from "vitest";
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { parseCanvasClipboard, pasteCanvasPayload } from "@/canvas/clipboard";
import { ensurePageNote } from "@/canvas/writes/insert";
import { readCanvasElements } from "@/canvas/parse";
import { seedWorkspace } from "../store/seed-workspace";
import { boardPayload, HUB_LINKS } from "./payload";

const env = process.env;

function boardDoc(elements: number): Y.Doc {
  const doc = new Y.Doc();
  ensurePageNote(doc, "bench", { x: -800, y: -400 });
  pasteCanvasPayload(doc, parseCanvasClipboard(JSON.stringify(boardPayload(elements)))!, { x: 0, y: 0 }, "bench");
  return doc;
}

test("the generated board reads back whole, the hub with its connectors", () => {
  const els = readCanvasElements(boardDoc(1000));
  expect(els.filter((e) => e.type !== "note" || e.id !== "page")).toHaveLength(1000);
  const connectors = els.filter((e) => e.type === "connector");
  expect(connectors).toHaveLength(250);
  const ends = new Map<string, number>();
  for (const c of connectors) for (const end of [c.from, c.to]) if ("id" in end) ends.set(end.id, (ends.get(end.id) ?? 0) + 1);
  expect(Math.max(...ends.values())).toBe(HUB_LINKS);
});

test.skipIf(!env.NV_BENCH_DB)("seed the canvas workspace", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const elements = Number(env.NV_BENCH_ELEMENTS ?? 5000);
  seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const big = createNode(index, { kind: "page", parentId: null, title: "Big board", mode: "canvas" });
    createNode(index, { kind: "page", parentId: null, title: "Empty board", mode: "canvas" });
    storage.appendUpdates(pageDocName(workspaceId, big.id), [Y.encodeStateAsUpdate(boardDoc(elements))]);
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ elements }));
}, 300000);
