import { afterEach, describe, expect, it } from "vitest";
import { createFakeEndpoint, type FakeEndpoint } from "@/store/fake-endpoint";
import { NativeSqlError } from "@/store/sql-error";
import { leadingKeyword } from "@/store/sql-keyword";
import { SqlLink, userDefinedBytes, type SqlTransport } from "@/store/sql-link";

let endpoint: FakeEndpoint;

function link(): SqlLink {
  endpoint = createFakeEndpoint();
  const l = new SqlLink({ url: "qvsql://localhost//", secret: "s", transport: endpoint.transport });
  l.run("CREATE TABLE t (a INTEGER, b BLOB)");
  endpoint.requests.length = 0;
  return l;
}

const sent = () => endpoint.requests.map((r) => `${r.op}:${r.statements.length}`);

afterEach(() => endpoint?.close());

describe("leading keyword", () => {
  it.each([
    ["  begin immediate", "begin"],
    ["-- note\nCOMMIT", "commit"],
    ["/* a */ /* b */\tRollBack;", "rollback"],
    ["-- only a comment", ""],
    ["/* never ends", ""],
    ["(select 1)", ""],
    ["", ""],
    ["abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"],
    ["end", "end"],
  ])("%j -> %j", (sql, keyword) => {
    expect(leadingKeyword(sql)).toBe(keyword);
  });
});

describe("the SQL link", () => {
  it("opens once and exposes the session and store id", () => {
    const l = link();
    expect(l.sessionId).toHaveLength(16);
    expect(l.storeId).toBe("0123456789abcdef0123456789abcdef");
  });

  it("sends a whole write transaction as one batch at COMMIT", () => {
    const l = link();
    l.run("BEGIN IMMEDIATE");
    for (let i = 0; i < 3; i++) l.run("INSERT INTO t (a) VALUES (?)", [i]);
    expect(endpoint.requests).toHaveLength(0);
    l.run("COMMIT");
    expect(sent()).toEqual(["batch:5"]);
    expect(l.rows("SELECT count(*) FROM t", [])).toEqual([[3]]);
  });

  it("sends nothing for a transaction rolled back before anything was sent", () => {
    const l = link();
    l.run("BEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    l.run("ROLLBACK");
    expect(endpoint.requests).toHaveLength(0);
    expect(l.transactionOpen).toBe(false);
  });

  it("flushes before a query and rolls back on the native side once sent", () => {
    const l = link();
    l.run("BEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    expect(l.rows("SELECT count(*) FROM t", [])).toEqual([[1]]);
    l.run("INSERT INTO t (a) VALUES (?)", [2]);
    l.run("ROLLBACK");
    expect(sent()).toEqual(["batch:2", "rows:1", "run:1"]);
    expect(endpoint.requests[2].statements).toEqual(["ROLLBACK"]);
    expect(l.rows("SELECT count(*) FROM t", [])).toEqual([[0]]);
  });

  it("sends a batch when the buffer passes 1 MiB and the rest at COMMIT", () => {
    const l = link();
    const row = new Uint8Array(64 * 1024);
    l.run("BEGIN");
    for (let i = 0; i < 24; i++) l.run("INSERT INTO t (b) VALUES (?)", [row]);
    l.run("COMMIT");
    // BEGIN and 16 rows of 64 KiB pass 1 MiB; 8 rows and COMMIT follow.
    expect(sent()).toEqual(["batch:17", "batch:9"]);
    expect(l.rows("SELECT count(*) FROM t", [])).toEqual([[24]]);
  });

  it("classifies a statement by the keyword after a comment", () => {
    const l = link();
    l.run("-- start\nBEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    l.run("/* done */ COMMIT");
    expect(sent()).toEqual(["batch:3"]);
  });

  it("sends the buffer before a script inside a transaction", () => {
    const l = link();
    l.run("BEGIN");
    l.run("CREATE TABLE u (x)");
    l.run("INSERT INTO u (x) VALUES (?)", [1]);
    l.run("COMMIT");
    expect(sent()).toEqual(["batch:1", "run:1", "batch:2"]);
  });

  it("fails a non-200 answer and starts the next transaction afresh", () => {
    const l = link();
    endpoint.failNext("run", 404);
    expect(() => l.run("DELETE FROM t")).toThrow("native run failed: HTTP 404");
    l.run("BEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [7]);
    l.run("COMMIT");
    expect(endpoint.requests.at(-1)!.statements).toEqual(["BEGIN", "INSERT INTO t (a) VALUES (?)", "COMMIT"]);
  });

  it("reports a failing batch statement's index and resets, so ROLLBACK reaches the database", () => {
    const l = link();
    l.run("CREATE UNIQUE INDEX ta ON t (a)");
    l.run("BEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    let error: unknown;
    try {
      l.run("COMMIT");
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(NativeSqlError);
    expect((error as NativeSqlError).index).toBe(2);
    expect((error as NativeSqlError).message).toMatch(/UNIQUE/);
    expect(l.transactionOpen).toBe(false);
    l.run("ROLLBACK");
    expect(endpoint.requests.at(-1)).toEqual({ op: "run", statements: ["ROLLBACK"] });
    expect(l.rows("SELECT count(*) FROM t", [])).toEqual([[0]]);
  });

  it("recognises COMMIT given with a parameter list", () => {
    const l = link();
    l.run("BEGIN");
    l.run("INSERT INTO t (a) VALUES (?)", [1]);
    l.run("COMMIT", []);
    expect(l.transactionOpen).toBe(false);
    expect(sent()).toEqual(["batch:3"]);
  });

  it("wraps transport failures and refused sessions", () => {
    const broken: SqlTransport = () => {
      throw new Error("no route");
    };
    expect(() => new SqlLink({ url: "qvsql://localhost", secret: "s", transport: broken })).toThrow(
      "native open failed: no route",
    );
    const l = link();
    const other = new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
    expect(() => l.rows("SELECT 1", [])).toThrow("stale session");
    expect(other.rows("SELECT 1", [])).toEqual([[1]]);
  });

  it("decodes x-user-defined reply text to the original bytes", () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    const text = String.fromCharCode(...Array.from(bytes, (b) => (b < 0x80 ? b : 0xf700 + b)));
    expect(userDefinedBytes(text)).toEqual(bytes);
  });
});
