// A stand-in for the native storage endpoint in Node tests and benchmarks:
// it reads request bodies in the storage wire format, runs them on an
// in-process SQLite and answers wire replies. It records every request so
// tests can count round trips.

import Database from "better-sqlite3";
import type { SqlOp, SqlTransport, TransportReply } from "@/store/sql-link";

const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder();

class Reader {
  private readonly view: DataView;
  at = 0;
  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  fail(message: string): never {
    throw new EndpointError(message);
  }
  byte(): number {
    if (this.at >= this.bytes.length) this.fail("short payload");
    return this.bytes[this.at++];
  }
  uint32(): number {
    if (this.at + 4 > this.bytes.length) this.fail("short payload");
    const v = this.view.getUint32(this.at);
    this.at += 4;
    return v;
  }
  chunk(): Uint8Array {
    const n = this.uint32();
    if (n >= 2 ** 31 || n > this.bytes.length - this.at) this.fail("bad length");
    const out = this.bytes.slice(this.at, this.at + n);
    this.at += n;
    return out;
  }
  text(): string {
    return utf8Decoder.decode(this.chunk());
  }
  value(): unknown {
    const tag = this.byte();
    switch (tag) {
      case 0:
        return null;
      case 1:
        if (this.at + 8 > this.bytes.length) this.fail("short payload");
        this.at += 8;
        return this.view.getBigInt64(this.at - 8);
      case 2:
        if (this.at + 8 > this.bytes.length) this.fail("short payload");
        this.at += 8;
        return this.view.getFloat64(this.at - 8);
      case 3:
        return this.text();
      case 4:
        return Buffer.from(this.chunk());
      default:
        return this.fail("bad value tag");
    }
  }
}

class EndpointError extends Error {
  constructor(
    message: string,
    readonly code = 1,
    readonly index = -1,
  ) {
    super(message);
  }
}

class Writer {
  private chunks: Uint8Array[] = [];
  byte(v: number) {
    this.chunks.push(Uint8Array.of(v));
  }
  uint32(v: number) {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setUint32(0, v);
    this.chunks.push(b);
  }
  int32(v: number) {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setInt32(0, v);
    this.chunks.push(b);
  }
  bytes(v: Uint8Array) {
    this.uint32(v.length);
    this.chunks.push(v);
  }
  text(v: string) {
    this.bytes(utf8.encode(v));
  }
  value(v: unknown) {
    if (v === null || v === undefined) return this.byte(0);
    if (typeof v === "bigint") {
      this.byte(1);
      const b = new Uint8Array(8);
      new DataView(b.buffer).setBigInt64(0, v);
      this.chunks.push(b);
    } else if (typeof v === "number") {
      this.byte(2);
      const b = new Uint8Array(8);
      new DataView(b.buffer).setFloat64(0, v);
      this.chunks.push(b);
    } else if (typeof v === "string") {
      this.byte(3);
      this.text(v);
    } else {
      this.byte(4);
      this.bytes(new Uint8Array(v as Uint8Array));
    }
  }
  finish(): Uint8Array {
    const total = this.chunks.reduce((n, c) => n + c.length, 0);
    const out = new Uint8Array(total);
    let at = 0;
    for (const c of this.chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }
}

interface Statement {
  prepared: boolean;
  sql: string;
  params: unknown[];
}

function readStatement(r: Reader): Statement {
  const flag = r.byte();
  if (flag > 1) r.fail("bad statement");
  const sql = r.text();
  const count = r.uint32();
  if (count >= 2 ** 31) r.fail("bad count");
  const params: unknown[] = [];
  for (let i = 0; i < count; i++) params.push(r.value());
  return { prepared: flag === 1, sql, params };
}

export interface RecordedRequest {
  op: SqlOp;
  /** Statements in the body ("run" and "rows" have one, "batch" its count). */
  statements: string[];
}

export interface FakeEndpoint {
  readonly db: Database.Database;
  readonly requests: RecordedRequest[];
  readonly transport: SqlTransport;
  /** The next request of this op answers with this HTTP status instead. */
  failNext(op: SqlOp, status: number): void;
  close(): void;
}

function sqliteError(error: unknown): EndpointError {
  return new EndpointError(error instanceof Error ? error.message : String(error), 1);
}

/** A fake endpoint over `path` (":memory:" by default). */
export function createFakeEndpoint(path = ":memory:", storeId = "0123456789abcdef0123456789abcdef"): FakeEndpoint {
  const db = new Database(path);
  const cache = new Map<string, Database.Statement>();
  const requests: RecordedRequest[] = [];
  const failures = new Map<SqlOp, number>();
  let session = "";
  let sessions = 0;

  const bindArgs = (s: Statement) => {
    if (!/\?\d/.test(s.sql)) return s.params;
    const named: Record<number, unknown> = {};
    s.params.forEach((v, i) => (named[i + 1] = v));
    return [named];
  };
  const prepare = (sql: string) => {
    let st = cache.get(sql);
    if (!st) {
      st = db.prepare(sql);
      if (st.reader) st.safeIntegers(true).raw(true);
      cache.set(sql, st);
    }
    return st;
  };
  const execute = (s: Statement) => {
    try {
      if (!s.prepared) return void db.exec(s.sql);
      const st = prepare(s.sql);
      if (st.reader) st.all(...bindArgs(s));
      else st.run(...bindArgs(s));
    } catch (error) {
      throw sqliteError(error);
    }
  };

  const handle = (op: SqlOp, body: Uint8Array): Uint8Array => {
    const w = new Writer();
    const r = new Reader(body);
    const record: RecordedRequest = { op, statements: [] };
    requests.push(record);
    let index = -1;
    try {
      if (op === "open") {
        if (db.inTransaction) db.exec("ROLLBACK");
        session = (++sessions).toString(16).padStart(16, "0");
        w.byte(0);
        w.text(session);
        w.text(storeId);
        return w.finish();
      }
      if (r.text() !== session) throw new EndpointError("stale session");
      if (op === "batch") {
        const count = r.uint32() | 0;
        if (count < 0) r.fail("bad count");
        for (index = 0; index < count; index++) {
          const s = readStatement(r);
          record.statements.push(s.sql);
          execute(s);
        }
        w.byte(0);
        return w.finish();
      }
      const s = readStatement(r);
      record.statements.push(s.sql);
      if (op === "run") {
        execute(s);
        w.byte(0);
        return w.finish();
      }
      let rows: unknown[][] = [];
      let columns = 0;
      try {
        const st = prepare(s.sql);
        if (st.reader) {
          columns = st.columns().length;
          rows = st.all(...bindArgs(s)) as unknown[][];
        } else {
          st.run(...bindArgs(s));
        }
      } catch (error) {
        throw sqliteError(error);
      }
      w.byte(0);
      w.uint32(columns);
      w.uint32(rows.length);
      for (const row of rows) for (const v of row) w.value(v);
      return w.finish();
    } catch (error) {
      const e = error instanceof EndpointError ? error : sqliteError(error);
      const out = new Writer();
      out.byte(1);
      out.int32(e.code);
      out.text(e.message);
      out.int32(op === "batch" ? index : -1);
      return out.finish();
    }
  };

  const transport: SqlTransport = (_url, _secret, op, body): TransportReply => {
    const status = failures.get(op);
    if (status !== undefined) {
      failures.delete(op);
      requests.push({ op, statements: [] });
      return { status, body: new Uint8Array(0) };
    }
    return { status: 200, body: handle(op, body) };
  };

  return {
    db,
    requests,
    transport,
    failNext: (op, status) => void failures.set(op, status),
    close: () => {
      cache.clear();
      db.close();
    },
  };
}
