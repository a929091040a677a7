// The one error type of the store's SQL: the native side's error replies and
// the worker's own failures (code -1) both surface as a NativeSqlError.

export class NativeSqlError extends Error {
  /** SQLite's extended result code, 1 for failures the native handler detects, -1 for the worker's own. */
  readonly code: number;
  /** Position of the failing statement in a batch, or -1. */
  readonly index: number;

  constructor(message: string, code = -1, index = -1) {
    super(message);
    this.name = "NativeSqlError";
    this.code = code;
    this.index = index;
  }
}

/** The message of any thrown value, as the store reports it. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return String(error);
  } catch {
    return "unknown error";
  }
}
