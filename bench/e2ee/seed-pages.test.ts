// Writes the page-open benchmark's pages into a closed program's database: a
// one-block start page and two pages of the same 2,000 generated blocks, the
// second marked end-to-end encrypted. Run by run.mjs (NV_BENCH_DB, NV_BENCH_WS,
// NV_BENCH_OUT); without NV_BENCH_DB it does nothing.
import { writeFileSync } from "node:fs";
import { test } from "vitest";
import * as Y from "yjs";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode, setEncrypted } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { seedWorkspace } from "../store/seed-workspace";
import { generatedPage } from "../editor/page-gen";

const env = process.env;
const BLOCKS = Number(env.NV_BENCH_BLOCKS ?? 2000);

test.skipIf(!env.NV_BENCH_DB)("seed the encrypted and plain pages", () => {
  const workspaceId = env.NV_BENCH_WS!;
  const pages = seedWorkspace(env.NV_BENCH_DB!, workspaceId, (index, storage) => {
    const made: Record<string, { id: string; title: string }> = {};
    for (const [role, title, blocks] of [
      ["start", "Bench start", 1],
      ["plain", `Bench plain ${BLOCKS} blocks`, BLOCKS],
      ["encrypted", `Bench encrypted ${BLOCKS} blocks`, BLOCKS],
    ] as const) {
      const node = createNode(index, { kind: "page", parentId: null, title });
      if (role === "encrypted") setEncrypted(index, [node.id], true);
      storage.appendUpdates(pageDocName(workspaceId, node.id), [Y.encodeStateAsUpdate(treeToYDoc(generatedPage(blocks)))]);
      made[role] = { id: node.id, title };
    }
    return made;
  });
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify(pages));
}, 120000);
