// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/store
// Appends 10,000 small updates (to one document, then spread over 100) and
// loads a document with 199 pending updates, through the store object, over
// the in-process SQLite and over the worker's SQL link (wire codec and
// batching against an in-process endpoint), and prints the ratio.

import { afterAll, bench, describe } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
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

for (const [path, conn] of Object.entries(paths)) {
  describe(path, () => {
    bench(`${path}: 10,000 appends to one document`, () => appendRun(`${path} one`, conn, 1), { iterations: 1, warmupIterations: 0, time: 0 });
    bench(`${path}: 10,000 appends over 100 documents`, () => appendRun(`${path} spread`, conn, 100), { iterations: 1, warmupIterations: 0, time: 0 });
    bench(`${path}: load with 199 pending updates`, () => loadRun(`${path} load`, conn), { iterations: 1, warmupIterations: 0, time: 0 });
  });
}

afterAll(() => {
  const line = (what: string, unit: string) => {
    const a = results[`in-process ${what}`];
    const b = results[`worker link ${what}`];
    if (!a || !b) return;
    console.log(
      `${what.padEnd(6)} in-process ${a.toFixed(0).padStart(7)} ${unit}/s   worker link ${b.toFixed(0).padStart(7)} ${unit}/s   link/in-process ${(b / a).toFixed(2)}`,
    );
  };
  line("one", "appends");
  line("spread", "appends");
  line("load", "loads");
  rmSync(dir, { recursive: true, force: true });
});
