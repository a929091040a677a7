// An in-process SQLite connection for Node (tests and benchmarks), with the
// same value rules as the native link: safe whole numbers are bound as
// integers, other numbers as reals, and integers read back outside the safe
// range are refused. Never imported by the application itself.

import Database from "better-sqlite3";
import type { SqlConnection, SqlRow, SqlValue } from "@/store/connection";
import { NativeSqlError } from "@/store/sql-error";

type Bound = null | bigint | number | string | Uint8Array;
type Statement = Database.Statement<unknown[], unknown>;

const NUMBERED = /\?\d/;

function bind(value: SqlValue): Bound {
  if (typeof value === "number" && Number.isSafeInteger(value)) return BigInt(value);
  return value;
}

function read(value: unknown): SqlValue {
  if (typeof value === "bigint") {
    if (value > BigInt(Number.MAX_SAFE_INTEGER) || value < BigInt(-Number.MAX_SAFE_INTEGER)) {
      throw new NativeSqlError(`integer ${value.toString()} is outside JavaScript's safe range`);
    }
    return Number(value);
  }
  if (value instanceof Uint8Array) return new Uint8Array(value);
  return value as SqlValue;
}

export interface NodeSqlite extends SqlConnection {
  readonly db: Database.Database;
  close(): void;
}

/** Opens `path` (":memory:" by default) as a store connection. */
export function openNodeSqlite(path = ":memory:"): NodeSqlite {
  const db = new Database(path);
  const cache = new Map<string, Statement>();

  const prepare = (sql: string): Statement => {
    let statement = cache.get(sql);
    if (!statement) {
      statement = db.prepare(sql);
      if (statement.reader) statement.safeIntegers(true).raw(true);
      cache.set(sql, statement);
    }
    return statement;
  };

  // "?1"-style parameters are named for better-sqlite3, so bind them by number.
  const args = (sql: string, params: readonly SqlValue[]): unknown[] => {
    const values = params.map(bind);
    if (!NUMBERED.test(sql)) return values;
    const named: Record<number, Bound> = {};
    values.forEach((v, i) => (named[i + 1] = v));
    return [named];
  };

  const wrap = <T>(work: () => T): T => {
    try {
      return work();
    } catch (error) {
      if (error instanceof NativeSqlError) throw error;
      throw new NativeSqlError(error instanceof Error ? error.message : String(error), 1);
    }
  };

  return {
    db,
    run(sql, params) {
      wrap(() => {
        if (!params) {
          db.exec(sql);
          return;
        }
        const statement = prepare(sql);
        if (statement.reader) statement.all(...args(sql, params));
        else statement.run(...args(sql, params));
      });
    },
    rows(sql, params) {
      return wrap(() => {
        const statement = prepare(sql);
        if (!statement.reader) {
          statement.run(...args(sql, params ?? []));
          return [];
        }
        const found = statement.all(...args(sql, params ?? [])) as unknown[][];
        return found.map((row): SqlRow => row.map(read));
      });
    },
    close() {
      cache.clear();
      db.close();
    },
  };
}
