// The store's tables and their numbered migrations. Each migration runs in
// its own transaction and records "schema_version" in the same transaction,
// so a failure leaves the database at the last good version.

import type { SqlConnection } from "@/store/connection";
import { SCHEMA_VERSION_KEY, getMeta } from "@/store/meta";
import { writeTransaction } from "@/store/write-tx";

export interface Migration {
  version: number;
  sql: string;
}

export const MIGRATIONS: readonly Migration[] = [
  {
    version: 1,
    sql: `
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE doc_snapshot (
  name TEXT PRIMARY KEY,
  state BLOB NOT NULL,
  seq INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE doc_update (
  name TEXT NOT NULL,
  seq INTEGER NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (name, seq)
);
CREATE VIRTUAL TABLE search_fts USING fts5(
  title, body, page_id UNINDEXED, block_id UNINDEXED, workspace_id UNINDEXED,
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
);
CREATE TABLE search_state (
  page_id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  indexed_seq INTEGER NOT NULL
);`,
  },
  {
    version: 2,
    sql: `
CREATE TABLE blob (
  hash TEXT PRIMARY KEY,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL
);`,
  },
  {
    version: 3,
    sql: `
ALTER TABLE search_state ADD COLUMN title TEXT NOT NULL DEFAULT '';
ALTER TABLE search_state ADD COLUMN archived INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN trashed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN row_min INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN row_max INTEGER NOT NULL DEFAULT -1;
CREATE INDEX search_state_workspace ON search_state (workspace_id);`,
  },
  {
    version: 4,
    sql: `
CREATE TABLE search_state_new (
  page_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  indexed_seq INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  archived INTEGER NOT NULL DEFAULT 0,
  trashed INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  row_min INTEGER NOT NULL DEFAULT 0,
  row_max INTEGER NOT NULL DEFAULT -1,
  PRIMARY KEY (workspace_id, page_id)
);
INSERT INTO search_state_new
  (page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max)
  SELECT page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max
  FROM search_state;
DROP TABLE search_state;
ALTER TABLE search_state_new RENAME TO search_state;`,
  },
  {
    version: 5,
    sql: `
ALTER TABLE search_state ADD COLUMN database_id TEXT;
CREATE INDEX search_state_database ON search_state (workspace_id, database_id)
  WHERE database_id IS NOT NULL;`,
  },
  {
    version: 6,
    sql: `
CREATE TABLE page_link (
  workspace_id TEXT NOT NULL,
  source_id TEXT NOT NULL,
  ord INTEGER NOT NULL,
  target_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  block_id TEXT,
  context TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (workspace_id, source_id, ord)
) WITHOUT ROWID;
CREATE INDEX page_link_target ON page_link (workspace_id, target_id);`,
  },
  {
    // A page's title row, the first of its range, found from its rowid.
    version: 7,
    sql: `
CREATE INDEX search_state_title_row ON search_state (workspace_id, row_min);`,
  },
];

/** The version recorded in the database: 0 before the meta table exists. */
export function currentSchemaVersion(conn: SqlConnection): number {
  const hasMeta = conn.rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'", []);
  if (hasMeta.length === 0) return 0;
  const version = getMeta(conn, SCHEMA_VERSION_KEY);
  return typeof version === "number" && Number.isSafeInteger(version) ? version : 0;
}

/**
 * Applies every migration above the recorded version, in order, and returns
 * the final version. A database from a newer program is used as it is.
 */
export function migrate(conn: SqlConnection, migrations: readonly Migration[] = MIGRATIONS): number {
  let version = currentSchemaVersion(conn);
  const pending = [...migrations].sort((a, b) => a.version - b.version).filter((m) => m.version > version);
  for (const migration of pending) {
    writeTransaction(
      conn,
      () => {
        conn.run(migration.sql);
        conn.run("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", [SCHEMA_VERSION_KEY, String(migration.version)]);
      },
      "BEGIN",
    );
    version = migration.version;
  }
  return version;
}
