// The meta table: one JSON value per key. Writing null keeps the row with the
// JSON null, which is how callers clear a key; a key without a row is absent.

import type { SqlConnection } from "@/store/connection";
import { writeTransaction } from "@/store/write-tx";

export const SCHEMA_VERSION_KEY = "schema_version";
/** Keys read per query by `getMetaMany`. */
const MANY_CHUNK = 64;

function parse(key: string, text: unknown): unknown {
  if (typeof text !== "string") throw new Error(`meta entry ${key} is not JSON text`);
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`meta entry ${key} holds unreadable JSON`);
  }
}

/** The parsed value, or undefined when the key has no row. */
export function getMeta(conn: SqlConnection, key: string): unknown {
  if (typeof key !== "string") throw new Error("a meta key must be text");
  const found = conn.rows("SELECT value FROM meta WHERE key = ?", [key]);
  return found.length === 0 ? undefined : parse(key, found[0][0]);
}

/** Stores `value` as JSON text; undefined is stored as null. */
export function setMeta(conn: SqlConnection, key: string, value: unknown): void {
  if (typeof key !== "string") throw new Error("a meta key must be text");
  const text = value === undefined ? "null" : JSON.stringify(value);
  if (text === undefined) throw new Error(`meta entry ${key} cannot be stored as JSON`);
  conn.run("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", [key, text]);
}

/** Every entry whose key starts with `prefix`, with its parsed value. */
export function listMeta(conn: SqlConnection, prefix: string): { key: string; value: unknown }[] {
  const found = conn.rows("SELECT key, value FROM meta WHERE substr(key, 1, length(?1)) = ?1", [prefix]);
  return found.map(([key, value]) => ({ key: String(key), value: parse(String(key), value) }));
}

/** The values of several keys in one read (undefined for a key without a row). */
export function getMetaMany(conn: SqlConnection, keys: readonly string[]): unknown[] {
  if (!Array.isArray(keys)) throw new Error("meta keys must be a list");
  for (const key of keys) if (typeof key !== "string") throw new Error("a meta key must be text");
  const stored = new Map<string, unknown>();
  const unique = [...new Set(keys)];
  for (let i = 0; i < unique.length; i += MANY_CHUNK) {
    const chunk = unique.slice(i, i + MANY_CHUNK);
    const marks = chunk.map(() => "?").join(", ");
    for (const [key, value] of conn.rows(`SELECT key, value FROM meta WHERE key IN (${marks})`, chunk)) stored.set(String(key), value);
  }
  return keys.map((key) => (stored.has(key) ? parse(key, stored.get(key)) : undefined));
}

/** Stores several entries in one write transaction: all of them or none. */
export function setMetaMany(conn: SqlConnection, entries: readonly [string, unknown][]): void {
  if (!Array.isArray(entries)) throw new Error("meta entries must be a list");
  writeTransaction(conn, () => {
    for (const [key, value] of entries) setMeta(conn, key, value);
  });
}
