// Write transactions of the store. The body runs synchronously between
// BEGIN IMMEDIATE and COMMIT, so no other operation can run inside it; over
// the native link the whole transaction is one request at COMMIT.

import type { SqlConnection } from "@/store/connection";

/**
 * Runs `body` in a write transaction and returns its result. On failure the
 * transaction is rolled back (a failing ROLLBACK is ignored) and the first
 * error is rethrown. A body that returns a promise is refused and rolled
 * back: awaiting inside a transaction would let other work run within it.
 */
export function writeTransaction<T>(conn: SqlConnection, body: () => T, begin = "BEGIN IMMEDIATE"): T {
  conn.run(begin);
  try {
    const result = body();
    if (result && typeof (result as { then?: unknown }).then === "function") {
      throw new Error("a write transaction must not wait for anything");
    }
    conn.run("COMMIT");
    return result;
  } catch (error) {
    try {
      conn.run("ROLLBACK");
    } catch {
      // The first error is the one that matters.
    }
    throw error;
  }
}
