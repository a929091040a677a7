// Run: cd web && npx vitest bench --run --root "$PWD" --dir ../bench/transfer
// Import of a generated ZIP of 5,000 Markdown pages into the in-process
// store and export of the result, each beside its floor in the same run:
// plain fflate unzip and remark parse of the same files for import, remark
// stringify and fflate zip of the same trees for export. Also the longest
// time the work held the thread between two turns of the event loop. The
// store runs in-process here; in the program it is the database worker's.
import { bench, describe, afterAll } from "vitest";
import { PerformanceObserver, performance } from "node:perf_hooks";
import * as Y from "yjs";
import { unzipSync, zipSync, strToU8 } from "fflate";
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkStringify from "remark-stringify";
import type { Root } from "mdast";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createStoreApi } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { planImport } from "@/content/import/plan";
import { executeImportPlan } from "@/content/import/execute";
import { exportToMarkdown } from "@/content/export/export-markdown";
import { indexDocName } from "@/content/names";

const PAGES = 5000;
const remark = unified().use(remarkParse).use(remarkGfm).use(remarkStringify);

function page(i: number): string {
  return [
    `---\ntitle: Page ${i}\n---`,
    `# Section ${i}`,
    `Some text with **bold**, *italic* and a [link](https://example.com/${i}).`,
    `- item one\n- item two\n  - nested ${i}`,
    `> quoted ${i}`,
    "```ts\nconst x = " + i + ";\n```",
    `| a | b |\n| - | - |\n| ${i} | ${i * 2} |`,
    i > 0 ? `See [the previous page](Page%20${i - 1}.md).` : "The first page.",
  ].join("\n\n");
}

const files: Record<string, Uint8Array> = {};
for (let i = 0; i < PAGES; i++) files[`Folder ${Math.floor(i / 100)}/Page ${i}.md`] = strToU8(page(i));
const archive = zipSync(files, { level: 6 });

/**
 * The longest stretch the thread went without a turn of the event loop while
 * `run` ran, and the same less the garbage collector's pauses inside it (the
 * longest stretch of the work itself).
 */
async function heldThread<T>(run: () => Promise<T>): Promise<{ value: T; longest: number; longestWork: number }> {
  const gaps: [number, number][] = [];
  const pauses: [number, number][] = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) pauses.push([e.startTime, e.startTime + e.duration]);
  });
  observer.observe({ entryTypes: ["gc"] });
  let last = performance.now();
  let live = true;
  const tick = () => {
    const now = performance.now();
    if (now - last > 20) gaps.push([last, now]);
    last = now;
    if (live) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const value = await run();
  live = false;
  // Entries arrive after the pauses; give the observer a turn before reading them.
  await new Promise((r) => setTimeout(r, 50));
  observer.disconnect();
  let longest = 0;
  let longestWork = 0;
  for (const [a, b] of gaps) {
    const paused = pauses.reduce((n, [p, q]) => n + Math.max(0, Math.min(b, q) - Math.max(a, p)), 0);
    longest = Math.max(longest, b - a);
    longestWork = Math.max(longestWork, b - a - paused);
  }
  return { value, longest, longestWork };
}

const figures: Record<string, number> = {};

function store() {
  const conn = openNodeSqlite();
  migrate(conn);
  const ws = createWorkerStore(conn);
  return createStoreApi(async (op, args) => (ws.operation(op) as (...a: unknown[]) => unknown)(...args));
}

describe(`${PAGES} Markdown pages`, () => {
  bench(
    "import, then export",
    async () => {
      const s = store();
      let t = performance.now();
      const imported = await heldThread(async () => {
        const plan = await planImport("markdown", [inputFileFromBytes("pages.zip", archive)]);
        return executeImportPlan(s, plan, { kind: "new-workspace", workspaceName: "Bench" }, { userId: "u" });
      });
      figures.import = performance.now() - t;
      figures.importHeld = imported.longest;
      figures.importWork = imported.longestWork;
      const workspaceId = imported.value.workspaceId;

      // In the program the search index is built in the database worker, off this thread, and the
      // workspace's index document is open already: both are settled before the export is timed.
      while ((await s.call<{ pending: boolean }>("searchStats")).pending) await new Promise((r) => setTimeout(r, 20));
      const index = new Y.Doc();
      Y.applyUpdate(index, (await s.loadDoc(indexDocName(workspaceId)))!);

      t = performance.now();
      const exported = await heldThread(() =>
        exportToMarkdown(
          {
            index,
            loadDoc: (name) => s.loadDoc(name),
            blobInfo: (hash) => s.call("blobInfo", hash),
            readBlob: async () => null,
          },
          workspaceId,
          { kind: "workspace", workspaceId },
        ),
      );
      figures.export = performance.now() - t;
      figures.exportHeld = exported.longest;
      figures.exportWork = exported.longestWork;
    },
    { iterations: 1, warmupIterations: 0 },
  );

  bench(
    "floors: unzip and parse; stringify and zip",
    () => {
      let t = performance.now();
      const unpacked = unzipSync(archive);
      const trees = Object.values(unpacked).map((bytes) => remark.runSync(remark.parse(new TextDecoder().decode(bytes))) as Root);
      figures.importFloor = performance.now() - t;
      t = performance.now();
      const out: Record<string, Uint8Array> = {};
      Object.keys(unpacked).forEach((path, i) => (out[path] = strToU8(remark.stringify(trees[i]))));
      zipSync(out, { level: 6 });
      figures.exportFloor = performance.now() - t;
    },
    { iterations: 1, warmupIterations: 0 },
  );
});

afterAll(() => {
  const line = (name: string, ms: number, floor: number, goal: number) => {
    const ratio = ms / floor;
    console.log(`${name}: ${ms.toFixed(0)} ms, floor ${floor.toFixed(0)} ms, ratio ${ratio.toFixed(2)}x (goal ${goal}x${ratio > goal ? ", MISSED" : ""})`);
  };
  line("import", figures.import, figures.importFloor, 2);
  line("export", figures.export, figures.exportFloor, 3);
  for (const k of ["import", "export"] as const) {
    const held = figures[`${k}Held`];
    const work = figures[`${k}Work`];
    console.log(`${k}: longest hold of the thread ${held.toFixed(0)} ms (goal 50 ms${held > 50 ? ", MISSED" : ""}); of it the work itself, without the collector's pauses, ${work.toFixed(0)} ms`);
  }
});
