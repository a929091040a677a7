import { describe, expect, it } from "vitest";
import { createFakeEndpoint } from "@/store/fake-endpoint";
import { getMeta, getMetaMany, listMeta, setMeta, setMetaMany } from "@/store/meta";
import { openNodeSqlite } from "@/store/node-sqlite";
import { MIGRATIONS, currentSchemaVersion, migrate } from "@/store/schema";
import { SqlLink } from "@/store/sql-link";

const objects = (conn: ReturnType<typeof openNodeSqlite>) =>
  conn
    .rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE 'search_fts_%' ORDER BY name", [])
    .map(([type, name]) => `${type} ${name}`);

describe("migrations", () => {
  it("bring a new database to version 9 with every table and index", () => {
    const conn = openNodeSqlite();
    expect(migrate(conn)).toBe(9);
    expect(getMeta(conn, "schema_version")).toBe(9);
    expect(objects(conn)).toEqual([
      "table blob",
      "table doc_plan",
      "trigger doc_plan_snapshot_added",
      "trigger doc_plan_snapshot_changed",
      "trigger doc_plan_snapshot_removed",
      "table doc_snapshot",
      "table doc_update",
      "table meta",
      "table page_link",
      "index page_link_target",
      "table search_fts",
      "table search_state",
      "index search_state_database",
      "trigger search_state_title_added",
      "trigger search_state_title_changed",
      "index search_state_title_order",
      "trigger search_state_title_removed",
      "index search_state_title_row",
      "table search_title_pairs",
      "table search_title_pairs_config",
      "table search_title_pairs_content",
      "table search_title_pairs_data",
      "table search_title_pairs_docsize",
      "table search_title_pairs_idx",
      "table search_titles",
      "table search_titles_config",
      "table search_titles_content",
      "table search_titles_data",
      "table search_titles_docsize",
      "table search_titles_idx",
    ]);
    const columns = conn.rows("SELECT name, pk FROM pragma_table_info('search_state') ORDER BY cid", []);
    expect(columns).toEqual([
      ["page_id", 2],
      ["workspace_id", 1],
      ["indexed_seq", 0],
      ["title", 0],
      ["archived", 0],
      ["trashed", 0],
      ["updated_at", 0],
      ["row_min", 0],
      ["row_max", 0],
      ["database_id", 0],
      ["title_size", 0],
    ]);
    expect(conn.rows("SELECT sql FROM sqlite_master WHERE name = 'page_link'", [])[0][0]).toMatch(/WITHOUT ROWID/);
  });

  it("keep search rows through the rebuild at version 4, with the composite key, and queue them for the title tables", () => {
    const conn = openNodeSqlite();
    migrate(conn, MIGRATIONS.slice(0, 3));
    conn.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq, title, row_max) VALUES (?, ?, ?, ?, ?)", [
      "p1",
      "w1",
      4,
      "One",
      9,
    ]);
    conn.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES (?, ?, ?)", ["p2", "w1", 1]);
    expect(migrate(conn)).toBe(9);
    // Every page outside the trash is indexed again, which writes its title's length and pairs.
    expect(conn.rows("SELECT page_id, workspace_id, indexed_seq, title, row_max, database_id, title_size FROM search_state ORDER BY page_id", [])).toEqual([
      ["p1", "w1", -1, "One", 9, null, null],
      ["p2", "w1", -1, "", -1, null, null],
    ]);
    expect(conn.rows("SELECT rowid, title FROM search_titles", [])).toEqual([[0, "One"]]);
    // The same page id may now exist in another workspace.
    conn.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES (?, ?, ?)", ["p1", "w2", 1]);
    expect(() =>
      conn.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES (?, ?, ?)", ["p1", "w1", 1]),
    ).toThrow(/UNIQUE/);
  });

  it("run only the two reads on a current database and leave a newer one alone", () => {
    const endpoint = createFakeEndpoint();
    const link = new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
    migrate(link);
    endpoint.requests.length = 0;
    expect(migrate(link)).toBe(9);
    expect(endpoint.requests.map((r) => r.op)).toEqual(["rows", "rows"]);
    setMeta(link, "schema_version", 10);
    expect(migrate(link)).toBe(10);
    endpoint.close();
  });

  it("roll back a failing migration and stop at the last good version", () => {
    const conn = openNodeSqlite();
    const broken = [...MIGRATIONS.slice(0, 2), { version: 3, sql: "CREATE TABLE x (a); CREATE TABLE blob (a)" }];
    expect(() => migrate(conn, broken)).toThrow(/blob already exists/);
    expect(currentSchemaVersion(conn)).toBe(2);
    expect(conn.rows("SELECT name FROM sqlite_master WHERE name = 'x'", [])).toEqual([]);
  });
});

describe("meta entries", () => {
  it("store JSON, keep a null row, and tell absent from null", () => {
    const conn = openNodeSqlite();
    migrate(conn);
    expect(getMeta(conn, "k")).toBeUndefined();
    setMeta(conn, "k", { a: [1, "two"] });
    expect(getMeta(conn, "k")).toEqual({ a: [1, "two"] });
    setMeta(conn, "k", null);
    expect(getMeta(conn, "k")).toBeNull();
    expect(conn.rows("SELECT value FROM meta WHERE key = 'k'", [])).toEqual([["null"]]);
  });

  it("list a prefix literally, without pattern characters", () => {
    const conn = openNodeSqlite();
    migrate(conn);
    setMeta(conn, "sync.dirty:w_1", ["a"]);
    setMeta(conn, "sync.dirty:w%1", 1);
    setMeta(conn, "syncXdirty:w_1", 2);
    expect(listMeta(conn, "sync.dirty:w_")).toEqual([{ key: "sync.dirty:w_1", value: ["a"] }]);
  });

  it("read several keys in one query, in the order asked, absent ones undefined", () => {
    const conn = openNodeSqlite();
    migrate(conn);
    const keys = Array.from({ length: 70 }, (_, i) => `k${i}`);
    setMetaMany(conn, keys.filter((_, i) => i % 2 === 0).map((k) => [k, { k }]));
    setMeta(conn, "k1", null);
    const asked = ["k68", "k1", "k3", ...keys, "k68"];
    expect(getMetaMany(conn, asked)).toEqual(asked.map((k) => (k === "k1" ? null : Number(k.slice(1)) % 2 === 0 ? { k } : undefined)));
    expect(getMetaMany(conn, [])).toEqual([]);
    expect(() => getMetaMany(conn, [1 as unknown as string])).toThrow("must be text");
  });

  it("refuses values that are not JSON", () => {
    const conn = openNodeSqlite();
    migrate(conn);
    expect(() => setMeta(conn, "k", () => 1)).toThrow("cannot be stored as JSON");
    expect(() => setMeta(conn, "k", 10n)).toThrow();
    expect(getMeta(conn, "k")).toBeUndefined();
  });
});
