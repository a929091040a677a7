// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/store
// (after `make build`; NORVANE_BENCH_NATIVE=0 skips the program, NORVANE_BIN picks its binary)
// Appends 10,000 small updates (to one document, then spread over 100) and
// loads a document with 199 pending updates, through the store object, over
// the in-process SQLite, over the worker's SQL link against an in-process
// endpoint (wire codec and batching), and in the real program (the page's
// store object, its database worker and the native endpoint), and prints
// each path's rate against the in-process one.

import { afterAll, bench, describe } from "vitest";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as Y from "yjs";
import type { SqlConnection } from "@/store/connection";
import { createFakeEndpoint } from "@/store/fake-endpoint";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { SqlLink } from "@/store/sql-link";
import { createStoreApi, type Store } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";

const APPENDS = 10_000;
const dir = mkdtempSync(join(tmpdir(), "norvane-store-bench-"));
let files = 0;

function updates(count: number): Uint8Array[] {
  const doc = new Y.Doc();
  const text = doc.getText("t");
  const out: Uint8Array[] = [];
  doc.on("update", (u: Uint8Array) => out.push(u));
  for (let i = 0; i < count; i++) text.insert(text.length, "x");
  return out;
}
const small = updates(APPENDS);

function storeOver(conn: SqlConnection): Store {
  migrate(conn);
  const ws = createWorkerStore(conn);
  return createStoreApi(async (op, args) => (ws.operation(op) as (...a: unknown[]) => unknown)(...args));
}

function inProcess(): SqlConnection {
  const conn = openNodeSqlite(join(dir, `direct-${++files}.sqlite3`));
  conn.db.pragma("journal_mode = WAL");
  conn.db.pragma("synchronous = NORMAL");
  return conn;
}

function overLink(): SqlConnection {
  const endpoint = createFakeEndpoint(join(dir, `link-${++files}.sqlite3`));
  endpoint.db.pragma("journal_mode = WAL");
  endpoint.db.pragma("synchronous = NORMAL");
  return new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
}

const results: Record<string, number> = {};

async function appendRun(label: string, conn: () => SqlConnection, spread: number) {
  const store = storeOver(conn());
  const start = performance.now();
  for (let i = 0; i < APPENDS; i++) await store.appendUpdates(`ws:w:page:p${i % spread}`, [small[i]]);
  const perSecond = APPENDS / ((performance.now() - start) / 1000);
  results[label] = perSecond;
}

async function loadRun(label: string, conn: () => SqlConnection) {
  const store = storeOver(conn());
  const name = "ws:w:page:big";
  for (let i = 0; i < 199; i++) await store.appendUpdates(name, [small[i]]);
  const start = performance.now();
  const rounds = 200;
  for (let i = 0; i < rounds; i++) await store.loadDoc(name);
  results[label] = rounds / ((performance.now() - start) / 1000);
}

const paths = { "in-process": inProcess, "worker link": overLink } as const;

// ---- the real program ----
// eslint-disable-next-line @typescript-eslint/ban-ts-comment
// @ts-ignore plain JavaScript helpers of the end-to-end harness
import { binary, endAll, freshHome, launch, waitFor } from "../../e2e/lib/harness.mjs";
// @ts-ignore
import { pageAppendRun, pageLoadRun } from "./page-store.mjs";
import Database from "better-sqlite3";

type Program = { app: { driver: any; quit(): Promise<void> }; home: { env: Record<string, string>; cleanup(): void }; storeId: string };
let program: Promise<Program> | null = null;
let runs = 0;

function startProgram(): Promise<Program> {
  program ??= (async () => {
    const home = freshHome();
    const app = await launch(home);
    await app.driver.manage().setTimeouts({ script: 600000 });
    const file = join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3");
    const storeId = await waitFor(
      async () => {
        if (!existsSync(file)) return null;
        const db = new Database(file, { readonly: true });
        try {
          const ready = db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'page_link'").get();
          const row = db.prepare("SELECT store_id FROM native_state WHERE id = 1").get() as { store_id: string } | undefined;
          return ready && row ? row.store_id : null;
        } finally {
          db.close();
        }
      },
      { what: "the program's store", timeout: 30000 },
    );
    return { app, home, storeId };
  })();
  return program;
}

async function nativeAppendRun(label: string, spread: number, concurrency = 1) {
  const { app, storeId } = await startProgram();
  const prefix = `ws:bench${++runs}:page:p`;
  const { appendMs, error } = await pageAppendRun(app.driver, storeId, { prefix, count: APPENDS, spread, concurrency, updates: small, via: "store" });
  if (error) throw new Error(error);
  results[label] = APPENDS / (appendMs / 1000);
}

async function nativeLoadRun(label: string) {
  const { app, storeId } = await startProgram();
  const prefix = `ws:bench${++runs}:page:big`;
  const seeded = await pageAppendRun(app.driver, storeId, { prefix, count: 199, spread: 1, updates: small, via: "store" });
  if (seeded.error) throw new Error(`seeding the pending updates: ${seeded.error}`);
  const rounds = 200;
  const { loadMs, error } = await pageLoadRun(app.driver, storeId, { name: `${prefix}0`, rounds, via: "store" });
  if (error) throw new Error(error);
  results[label] = rounds / (loadMs / 1000);
}

const withProgram = process.env.NORVANE_BENCH_NATIVE !== "0" && existsSync(binary);

for (const [path, conn] of Object.entries(paths)) {
  describe(path, () => {
    bench(`${path}: 10,000 appends to one document`, () => appendRun(`${path} one`, conn, 1), { iterations: 1, warmupIterations: 0, time: 0 });
    bench(`${path}: 10,000 appends over 100 documents`, () => appendRun(`${path} spread`, conn, 100), { iterations: 1, warmupIterations: 0, time: 0 });
    bench(`${path}: load with 199 pending updates`, () => loadRun(`${path} load`, conn), { iterations: 1, warmupIterations: 0, time: 0 });
  });
}

if (withProgram) {
  describe("program", () => {
    const once = { iterations: 1, warmupIterations: 0, time: 0 };
    bench("program: 10,000 appends to one document", () => nativeAppendRun("program one", 1), once);
    bench("program: 10,000 appends over 100 documents, one at a time", () => nativeAppendRun("program spread", 100), once);
    // As the document managers of a workspace call it: one append in flight per document.
    bench("program: 10,000 appends over 100 documents, 100 in flight", () => nativeAppendRun("program spread100", 100, 100), once);
    bench("program: load with 199 pending updates", () => nativeLoadRun("program load"), once);
  });
}

afterAll(async () => {
  const line = (what: string, unit: string, suffix = "") => {
    const base = results[`in-process ${what}`];
    if (!base) return;
    const cells = ["in-process", "worker link", "program"].map((path) => {
      const rate = results[`${path} ${what}${path === "program" ? suffix : ""}`];
      if (!rate) return "";
      const ratio = path === "in-process" ? "" : ` (x${(rate / base).toFixed(2)})`;
      return `${path} ${rate.toFixed(0).padStart(6)} ${unit}/s${ratio}`;
    });
    console.log(`${(what + suffix).padEnd(9)} ${cells.filter(Boolean).join("   ")}`);
  };
  line("one", "appends");
  line("spread", "appends");
  line("spread", "appends", "100");
  line("load", "loads");
  rmSync(dir, { recursive: true, force: true });
  try {
    if (program) {
      const { app, home } = await program;
      await app.quit();
      home.cleanup();
    }
  } finally {
    // This worker thread never sees "exit": end the display and all else here.
    endAll();
  }
});
