// The worker's half of the storage wire format: request bodies it sends to
// the native endpoint and the replies it reads back. Everything is
// big-endian; lengths and counts are uint32.

import type { SqlRow, SqlValue } from "@/store/connection";
import { NativeSqlError } from "@/store/sql-error";

const TAG_NULL = 0;
const TAG_INTEGER = 1;
const TAG_REAL = 2;
const TAG_TEXT = 3;
const TAG_BLOB = 4;

const TWO_32 = 4294967296;
const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder("utf-8", { fatal: false });

/** A growable byte buffer for building request bodies. */
class ByteWriter {
  private bytes: Uint8Array;
  private view: DataView;
  length = 0;

  constructor(capacity = 256) {
    this.bytes = new Uint8Array(capacity);
    this.view = new DataView(this.bytes.buffer);
  }

  private reserve(extra: number): void {
    const need = this.length + extra;
    if (need <= this.bytes.length) return;
    let size = this.bytes.length * 2;
    while (size < need) size *= 2;
    const next = new Uint8Array(size);
    next.set(this.bytes.subarray(0, this.length));
    this.bytes = next;
    this.view = new DataView(next.buffer);
  }

  byte(value: number): void {
    this.reserve(1);
    this.bytes[this.length++] = value;
  }

  uint32(value: number): void {
    this.reserve(4);
    this.view.setUint32(this.length, value);
    this.length += 4;
  }

  int64(value: number): void {
    this.reserve(8);
    const hi = Math.floor(value / TWO_32);
    this.view.setInt32(this.length, hi);
    this.view.setUint32(this.length + 4, value - hi * TWO_32);
    this.length += 8;
  }

  float64(value: number): void {
    this.reserve(8);
    this.view.setFloat64(this.length, value);
    this.length += 8;
  }

  raw(data: Uint8Array): void {
    this.reserve(data.length);
    this.bytes.set(data, this.length);
    this.length += data.length;
  }

  text(value: string): void {
    // UTF-8 takes at most three bytes per UTF-16 unit.
    this.reserve(4 + value.length * 3);
    const { written } = utf8.encodeInto(value, this.bytes.subarray(this.length + 4));
    this.view.setUint32(this.length, written);
    this.length += 4 + written;
  }

  blob(value: Uint8Array): void {
    this.uint32(value.length);
    this.raw(value);
  }

  finish(): Uint8Array {
    return this.bytes.slice(0, this.length);
  }
}

function writeValue(w: ByteWriter, value: SqlValue): void {
  if (value === null || value === undefined) {
    w.byte(TAG_NULL);
  } else if (typeof value === "number") {
    if (Number.isSafeInteger(value)) {
      w.byte(TAG_INTEGER);
      w.int64(value);
    } else {
      w.byte(TAG_REAL);
      w.float64(value);
    }
  } else if (typeof value === "string") {
    w.byte(TAG_TEXT);
    w.text(value);
  } else if (value instanceof Uint8Array) {
    w.byte(TAG_BLOB);
    w.blob(value);
  } else {
    throw new NativeSqlError(`unsupported parameter type ${typeof value}`);
  }
}

/** The wire text item for `value` (length and UTF-8 bytes). */
export function encodeText(value: string): Uint8Array {
  const w = new ByteWriter(8 + value.length * 3);
  w.text(value);
  return w.finish();
}

/**
 * One statement: prepared 1 with its values when a parameter list is given
 * (even an empty one), prepared 0 (a script) when it is absent.
 */
export function encodeStatement(sql: string, params?: readonly SqlValue[]): Uint8Array {
  const w = new ByteWriter(16 + sql.length * 3);
  w.byte(params ? 1 : 0);
  w.text(sql);
  w.uint32(params ? params.length : 0);
  if (params) for (const p of params) writeValue(w, p);
  return w.finish();
}

/** Joins byte items into one body. */
export function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  let total = 0;
  for (const p of parts) total += p.length;
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The body of a "batch": session, statement count, statements. */
export function encodeBatch(session: Uint8Array, statements: readonly Uint8Array[]): Uint8Array {
  const count = new Uint8Array(4);
  new DataView(count.buffer).setUint32(0, statements.length);
  return concatBytes([session, count, ...statements]);
}

/** Reads a reply body with bounds checks; a short body is a worker-side error. */
class ByteReader {
  private readonly view: DataView;
  at: number;

  constructor(
    readonly bytes: Uint8Array,
    at: number,
  ) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = at;
  }

  remaining(): number {
    return this.bytes.length - this.at;
  }

  private need(n: number): void {
    if (this.at + n > this.bytes.length) throw new NativeSqlError("truncated response");
  }

  byte(): number {
    this.need(1);
    return this.bytes[this.at++];
  }

  uint32(): number {
    this.need(4);
    const v = this.view.getUint32(this.at);
    this.at += 4;
    return v;
  }

  int32(): number {
    this.need(4);
    const v = this.view.getInt32(this.at);
    this.at += 4;
    return v;
  }

  integer(): number {
    this.need(8);
    const hi = this.view.getInt32(this.at);
    const lo = this.view.getUint32(this.at + 4);
    // Within this range hi * 2^32 + lo is exact; outside it the value cannot be safe.
    const value = hi * TWO_32 + lo;
    if (hi < -0x200000 || hi >= 0x200000 || !Number.isSafeInteger(value)) {
      const exact = this.view.getBigInt64(this.at);
      throw new NativeSqlError(`integer ${exact.toString()} is outside JavaScript's safe range`);
    }
    this.at += 8;
    return value;
  }

  float64(): number {
    this.need(8);
    const v = this.view.getFloat64(this.at);
    this.at += 8;
    return v;
  }

  chunk(): Uint8Array {
    const n = this.uint32();
    this.need(n);
    const out = this.bytes.slice(this.at, this.at + n);
    this.at += n;
    return out;
  }

  text(): string {
    const n = this.uint32();
    this.need(n);
    const out = utf8Decoder.decode(this.bytes.subarray(this.at, this.at + n));
    this.at += n;
    return out;
  }

  value(): SqlValue {
    const tag = this.byte();
    switch (tag) {
      case TAG_NULL:
        return null;
      case TAG_INTEGER:
        return this.integer();
      case TAG_REAL:
        return this.float64();
      case TAG_TEXT:
        return this.text();
      case TAG_BLOB:
        return this.chunk();
      default:
        throw new NativeSqlError(`bad value tag ${tag}`);
    }
  }
}

/**
 * Checks the status byte of a reply; an error reply throws its code,
 * message and statement index. Returns a reader past the status byte.
 */
function successReader(reply: Uint8Array): ByteReader {
  if (reply.length === 0) throw new NativeSqlError("empty response");
  if (reply[0] === 0) return new ByteReader(reply, 1);
  const view = new DataView(reply.buffer, reply.byteOffset, reply.byteLength);
  if (reply.length < 9) throw new NativeSqlError("truncated response");
  const code = view.getInt32(1);
  const length = view.getUint32(5);
  const end = Math.min(reply.length, 9 + length);
  const message = utf8Decoder.decode(reply.subarray(9, end));
  const index = 9 + length + 4 <= reply.length ? view.getInt32(9 + length) : -1;
  throw new NativeSqlError(message, code, index);
}

/** A plain success ("run", "batch"), or the reply's error. */
export function decodePlain(reply: Uint8Array): void {
  successReader(reply);
}

/** The "open" reply: the session first, then the store id. */
export function decodeOpen(reply: Uint8Array): { sessionId: string; storeId: string } {
  const r = successReader(reply);
  const sessionId = r.text();
  const storeId = r.text();
  return { sessionId, storeId };
}

/** The "rows" reply: column count, row count, values row by row. */
export function decodeRows(reply: Uint8Array): SqlRow[] {
  const r = successReader(reply);
  const columns = r.uint32();
  const count = r.uint32();
  // Every value takes at least its tag byte, and a row without columns is
  // never sent: counts that cannot fit in the bytes left are refused before
  // any row is made.
  if (Math.max(columns, 1) * count > r.remaining()) throw new NativeSqlError("truncated response");
  const rows: SqlRow[] = [];
  for (let i = 0; i < count; i++) {
    const row: SqlRow = new Array(columns);
    for (let c = 0; c < columns; c++) row[c] = r.value();
    rows.push(row);
  }
  return rows;
}
