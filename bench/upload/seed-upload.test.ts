// Writes the upload benchmark's workspace into a closed program's database
// file: 1,000 pages of a few paragraphs, 200 of them with a picture, and the
// 200 pictures in the file table. Also writes every document's stored state
// and every picture to NV_BENCH_OUT's folder, for the plain client that sends
// the same bytes. Run by run.mjs (see bench/store/closed-workspace.mjs).
import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { expect, test } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createNode } from "@/content/index-doc";
import { indexDocName, pageDocName } from "@/content/names";
import { createBlobStore } from "@/store/blobs";
import { DocStorage } from "@/store/docs";
import { openNodeSqlite } from "@/store/node-sqlite";
import { seedWorkspace } from "../store/seed-workspace";

const env = process.env;
const PAGES = Number(env.NV_BENCH_PAGES ?? 1000);
const PICTURES = Number(env.NV_BENCH_PICTURES ?? 200);
const PICTURE_BYTES = Number(env.NV_BENCH_PICTURE_BYTES ?? 65536);

/** A picture's bytes: a PNG signature and deterministic noise, so every one differs. */
export function pictureBytes(i: number, size = PICTURE_BYTES): Uint8Array {
  const out = new Uint8Array(size);
  out.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let x = (i + 1) * 2654435761;
  for (let k = 8; k < size; k++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[k] = x >>> 24;
  }
  return out;
}

const text = (s: string) => [{ type: "text", text: s }];

function page(i: number, picture: string | null) {
  const blocks = [blockContainer(paragraph(text(`bench-${i} begins here.`)))];
  for (let k = 0; k < 4; k++) blocks.push(blockContainer(paragraph(text(`Paragraph ${k} of page ${i}: some words to sync with the server.`))));
  if (picture) blocks.push(blockContainer({ type: "image", attrs: { src: picture, alt: `picture ${i}` } }));
  return docFromBlocks(blocks);
}

test("a picture is a distinct PNG-looking file", () => {
  expect([...pictureBytes(0, 16).slice(0, 4)]).toEqual([0x89, 0x50, 0x4e, 0x47]);
  expect(pictureBytes(0, 64)).not.toEqual(pictureBytes(1, 64));
});

test.skipIf(!env.NV_BENCH_DB)("seed the upload benchmark's workspace", () => {
  const ws = env.NV_BENCH_WS!;
  const dir = join(dirname(env.NV_BENCH_OUT!), "upload-bytes");
  mkdirSync(join(dir, "docs"), { recursive: true });
  mkdirSync(join(dir, "files"), { recursive: true });
  const hashes: string[] = [];
  for (let i = 0; i < PICTURES; i++) {
    const bytes = pictureBytes(i);
    const hash = createHash("sha256").update(bytes).digest("hex");
    hashes.push(hash);
    writeFileSync(join(dir, "files", hash), bytes);
  }
  const pages = seedWorkspace(env.NV_BENCH_DB!, ws, (index, storage) => {
    const ids: string[] = [];
    const every = Math.ceil(PAGES / PICTURES);
    for (let i = 0; i < PAGES; i++) {
      const node = createNode(index, { kind: "page", parentId: null, title: `Bench page ${i}`, after: ids.at(-1) });
      const picture = i % every === 0 && hashes[i / every] ? `blob:${hashes[i / every]}` : null;
      storage.appendUpdates(pageDocName(ws, node.id), [Y.encodeStateAsUpdate(treeToYDoc(page(i, picture)))]);
      ids.push(node.id);
    }
    return ids;
  });
  const conn = openNodeSqlite(env.NV_BENCH_DB!);
  try {
    const blobs = createBlobStore(conn);
    hashes.forEach((hash, i) => blobs.putBlob(hash, "image/png", pictureBytes(i)));
    // The stored state of every document, under its name without the workspace.
    const storage = new DocStorage(conn);
    const names = [indexDocName(ws), ...pages.map((id) => pageDocName(ws, id))];
    for (const name of names) writeFileSync(join(dir, "docs", name.slice(`ws:${ws}:`.length)), storage.loadDoc(name)!);
  } finally {
    conn.close();
  }
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ dir, pages, hashes }));
}, 300000);
