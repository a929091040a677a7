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
  {
    // Page titles indexed apart from the blocks, for the title-first search
    // (search-titles.ts): each live page's title under its title row's rowid,
    // kept by triggers on its state row; a pair row per word but the last
    // (the word and the text after it, written by the indexer), which counts
    // the titles' words matching a phrase; each title's length in tokens; an
    // index in title rank order. Every page is indexed again to fill them.
    version: 8,
    sql: `
ALTER TABLE search_state ADD COLUMN title_size INTEGER;
CREATE VIRTUAL TABLE search_titles USING fts5(
  title, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3 4 5'
);
CREATE VIRTUAL TABLE search_title_pairs USING fts5(
  tok, rest, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3 4 5', detail = 'column'
);
INSERT INTO search_titles (rowid, title) SELECT row_min, title FROM search_state WHERE trashed = 0 AND row_min <= row_max;
UPDATE search_state SET indexed_seq = -1 WHERE trashed = 0;
CREATE INDEX search_state_title_order ON search_state (workspace_id, trashed, archived, title_size, updated_at DESC, row_min);
CREATE TRIGGER search_state_title_added AFTER INSERT ON search_state
WHEN new.trashed = 0 AND new.row_min <= new.row_max
BEGIN
  INSERT INTO search_titles (rowid, title) VALUES (new.row_min, new.title);
END;
CREATE TRIGGER search_state_title_removed AFTER DELETE ON search_state
WHEN old.trashed = 0 AND old.row_min <= old.row_max
BEGIN
  DELETE FROM search_titles WHERE rowid = old.row_min;
  DELETE FROM search_title_pairs WHERE rowid BETWEEN old.row_min * 64 AND old.row_min * 64 + 63;
END;
CREATE TRIGGER search_state_title_changed AFTER UPDATE OF title, trashed, row_min, row_max ON search_state
WHEN old.title IS NOT new.title OR old.trashed != new.trashed OR old.row_min != new.row_min
  OR (old.row_min <= old.row_max) != (new.row_min <= new.row_max)
BEGIN
  DELETE FROM search_titles WHERE rowid = old.row_min AND old.trashed = 0 AND old.row_min <= old.row_max;
  DELETE FROM search_title_pairs WHERE rowid BETWEEN old.row_min * 64 AND old.row_min * 64 + 63
    AND old.trashed = 0 AND old.row_min <= old.row_max;
  INSERT INTO search_titles (rowid, title) SELECT new.row_min, new.title WHERE new.trashed = 0 AND new.row_min <= new.row_max;
END;`,
  },
  {
    // Load plans of long documents' snapshots (stored-plan.ts): derived data
    // of one snapshot, found by its name, sequence number and length. Every
    // write or removal of the snapshot drops its plan, whichever program
    // version makes it; ids are never reused, so an id names one plan of one
    // snapshot for good.
    version: 9,
    sql: `
CREATE TABLE doc_plan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  seq INTEGER NOT NULL,
  size INTEGER NOT NULL,
  version INTEGER NOT NULL,
  root TEXT NOT NULL,
  head INTEGER NOT NULL,
  rest INTEGER NOT NULL,
  plan BLOB NOT NULL
);
CREATE TRIGGER doc_plan_snapshot_added AFTER INSERT ON doc_snapshot
BEGIN
  DELETE FROM doc_plan WHERE name = new.name;
END;
CREATE TRIGGER doc_plan_snapshot_changed AFTER UPDATE ON doc_snapshot
BEGIN
  DELETE FROM doc_plan WHERE name = old.name OR name = new.name;
END;
CREATE TRIGGER doc_plan_snapshot_removed AFTER DELETE ON doc_snapshot
BEGIN
  DELETE FROM doc_plan WHERE name = old.name;
END;`,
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
