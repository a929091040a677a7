// The synchronous SQL connection every store module works over. In the
// database worker it is the link to the native database file; in Node it can
// be an in-process SQLite.

/** A value bound to a statement or read from a row. */
export type SqlValue = null | number | string | Uint8Array;

/** One result row: values in column order. */
export type SqlRow = SqlValue[];

export interface SqlConnection {
  /**
   * Executes a statement. Without `params` the text runs as a script (its
   * statements in order); with `params`, even empty, it is one prepared
   * statement with those values bound.
   */
  run(sql: string, params?: readonly SqlValue[]): void;
  /** Executes a query and returns its rows. */
  rows(sql: string, params?: readonly SqlValue[]): SqlRow[];
}
