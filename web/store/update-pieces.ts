// Splits a stored Yjs update into smaller updates that, applied one after the
// other, build exactly the document the whole update builds, so a long
// document can be loaded across several short tasks instead of one long one.
//
// The update is read at the byte level (the version 1 encoding): each
// struct's header is decoded only as far as its length and the structs it
// depends on, and each piece copies runs of structs byte for byte. Pieces
// follow the causal order: a struct goes into a piece only after the structs
// of other clients it refers to, so no piece leaves anything pending. Each
// piece carries the deletions of its own structs; deletions of anything the
// update does not hold go with the last piece.
import * as encoding from "lib0/encoding";

/** One client's run of structs in the update. */
interface Section {
  client: number;
  /** Clock of the first struct. */
  clock: number;
  /** Per struct: byte offset of its start (one more entry: the end of the last). */
  starts: Uint32Array;
  /** Per struct: its clock. */
  clocks: Float64Array;
  /** Clock after the last struct. */
  end: number;
  /** Per struct: the clients and clocks of other structs it refers to (flat pairs), from depFrom[i] to depFrom[i + 1]. */
  deps: number[];
  depFrom: Uint32Array;
}

interface Parsed {
  sections: Section[];
  /** Deleted ranges per client: flat [clock, length] pairs in the update's order. */
  deletes: Map<number, number[]>;
}

// Struct kinds by the low five bits of the info byte.
const GC = 0;
const SKIP = 10;
const BITS5 = 31;
const HAS_ORIGIN = 128;
const HAS_RIGHT_ORIGIN = 64;
const HAS_PARENT_SUB = 32;

/** A reader over the update's bytes (the hot loop of a load: kept to plain numbers). */
class Reader {
  pos = 0;
  constructor(readonly arr: Uint8Array) {}

  uint(): number {
    const arr = this.arr;
    let num = 0;
    let mult = 1;
    for (;;) {
      if (this.pos >= arr.length) throw new RangeError("update ends early");
      const b = arr[this.pos++];
      num += (b & 0x7f) * mult;
      if (b < 0x80) return num;
      mult *= 128;
      if (mult > 2 ** 53) throw new RangeError("number too large");
    }
  }

  /** Skips a string; its length in UTF-16 units. */
  string(): number {
    const bytes = this.uint();
    const arr = this.arr;
    const end = this.pos + bytes;
    if (end > arr.length) throw new RangeError("string beyond the end");
    let units = bytes;
    for (let i = this.pos; i < end; i++) {
      const b = arr[i];
      // Continuation bytes add nothing; a four-byte sequence is two units.
      if (b >= 0x80) units -= b < 0xc0 ? 1 : b >= 0xf0 ? -1 : 0;
    }
    this.pos = end;
    return units;
  }

  bytes(): void {
    const n = this.uint();
    if (this.pos + n > this.arr.length) throw new RangeError("bytes beyond the end");
    this.pos += n;
  }

  /** Skips a value of the any encoding. */
  any(): void {
    if (this.pos >= this.arr.length) throw new RangeError("update ends early");
    const tag = this.arr[this.pos++];
    switch (tag) {
      case 127: // undefined
      case 126: // null
      case 121: // false
      case 120: // true
        return;
      case 125: // integer (signed variable length)
        while (this.pos < this.arr.length && this.arr[this.pos++] >= 0x80);
        return;
      case 124: // float32
        this.pos += 4;
        return;
      case 123: // float64
      case 122: // bigint64
        this.pos += 8;
        return;
      case 119:
        this.string();
        return;
      case 118: {
        const n = this.uint();
        for (let i = 0; i < n; i++) {
          this.string();
          this.any();
        }
        return;
      }
      case 117: {
        const n = this.uint();
        for (let i = 0; i < n; i++) this.any();
        return;
      }
      case 116:
        this.bytes();
        return;
      default:
        throw new RangeError("unknown value");
    }
  }

  /** Reads one item's content; returns its length in clock units. */
  content(kind: number): number {
    switch (kind) {
      case 1: // deleted
        return this.uint();
      case 2: {
        // JSON values, one string each
        const n = this.uint();
        for (let i = 0; i < n; i++) this.string();
        return n;
      }
      case 3: // binary
        this.bytes();
        return 1;
      case 4: // string
        return this.string();
      case 5: // embed
        this.string();
        return 1;
      case 6: // format: key and value
        this.string();
        this.string();
        return 1;
      case 7: {
        // a shared type; elements and hooks have a name
        const ref = this.uint();
        if (ref > 6) throw new RangeError("unknown type");
        if (ref === 3 || ref === 5) this.string();
        return 1;
      }
      case 8: {
        // any values
        const n = this.uint();
        for (let i = 0; i < n; i++) this.any();
        return n;
      }
      case 9: // a sub-document: its id and options
        this.string();
        this.any();
        return 1;
      default:
        throw new RangeError("unknown content");
    }
  }

  /** Reads a struct id; notes it when it is another client's. */
  dep(client: number, deps: number[]): void {
    const c = this.uint();
    const k = this.uint();
    if (c !== client) deps.push(c, k);
  }
}

function parse(update: Uint8Array): Parsed {
  const r = new Reader(update);
  const sections: Section[] = [];
  const seen = new Set<number>();
  const count = r.uint();
  for (let s = 0; s < count; s++) {
    const structs = r.uint();
    const client = r.uint();
    if (seen.has(client)) throw new RangeError("a client twice");
    seen.add(client);
    let clock = r.uint();
    if (structs > update.length) throw new RangeError("more structs than bytes");
    const starts = new Uint32Array(structs + 1);
    const clocks = new Float64Array(structs);
    const depFrom = new Uint32Array(structs + 1);
    const deps: number[] = [];
    for (let i = 0; i < structs; i++) {
      starts[i] = r.pos;
      clocks[i] = clock;
      depFrom[i] = deps.length;
      if (r.pos >= update.length) throw new RangeError("update ends early");
      const info = update[r.pos++];
      const kind = info & BITS5;
      if (kind === GC || kind === SKIP) {
        clock += r.uint();
        continue;
      }
      if (info & HAS_ORIGIN) r.dep(client, deps);
      if (info & HAS_RIGHT_ORIGIN) r.dep(client, deps);
      if ((info & (HAS_ORIGIN | HAS_RIGHT_ORIGIN)) === 0) {
        if (r.uint() === 1) r.string();
        else r.dep(client, deps);
        if (info & HAS_PARENT_SUB) r.string();
      }
      clock += r.content(kind);
    }
    starts[structs] = r.pos;
    depFrom[structs] = deps.length;
    sections.push({ client, clock: clocks.length > 0 ? clocks[0] : clock, starts, clocks, end: clock, deps, depFrom });
  }
  const deletes = new Map<number, number[]>();
  const dsClients = r.uint();
  for (let c = 0; c < dsClients; c++) {
    const client = r.uint();
    const n = r.uint();
    const ranges = deletes.get(client) ?? [];
    for (let i = 0; i < n; i++) ranges.push(r.uint(), r.uint());
    deletes.set(client, ranges);
  }
  if (r.pos !== update.length) throw new RangeError("bytes after the update");
  return { sections, deletes };
}

/** A piece: per section, the range of struct indexes it takes [from, to). */
type Piece = Map<Section, [number, number]>;

/** Orders the structs into pieces of about `size` structs each, each after what it refers to. */
function cut(parsed: Parsed, size: number): Piece[] {
  const { sections } = parsed;
  const byClient = new Map(sections.map((s) => [s.client, s]));
  const next = sections.map(() => 0);
  // The clock up to which each client's structs are in earlier pieces or this one.
  const reached = new Map(sections.map((s) => [s.client, s.clock]));
  const ready = (s: Section, i: number): boolean => {
    for (let k = s.depFrom[i]; k < s.depFrom[i + 1]; k += 2) {
      const other = byClient.get(s.deps[k]);
      const clock = s.deps[k + 1];
      // Structs this update does not hold are the document's already (or never come): order cannot help.
      if (other && clock < other.end && clock >= reached.get(other.client)!) return false;
    }
    return true;
  };
  const pieces: Piece[] = [];
  let piece: Piece = new Map();
  let inPiece = 0;
  const take = (si: number) => {
    const s = sections[si];
    const i = next[si]++;
    const range = piece.get(s);
    if (range) range[1] = i + 1;
    else piece.set(s, [i, i + 1]);
    reached.set(s.client, i + 1 < s.clocks.length ? s.clocks[i + 1] : s.end);
    if (++inPiece >= size) {
      pieces.push(piece);
      piece = new Map();
      inPiece = 0;
    }
  };
  let left = sections.reduce((n, s) => n + s.clocks.length, 0);
  while (left > 0) {
    let moved = false;
    sections.forEach((s, si) => {
      while (next[si] < s.clocks.length && ready(s, next[si])) {
        take(si);
        left--;
        moved = true;
      }
    });
    if (!moved) {
      // Refers in a circle (not a valid history): the rest goes in one piece, as it came.
      sections.forEach((s, si) => {
        while (next[si] < s.clocks.length) {
          const i = next[si]++;
          const range = piece.get(s);
          if (range) range[1] = i + 1;
          else piece.set(s, [i, i + 1]);
          left--;
        }
      });
    }
  }
  if (piece.size > 0) pieces.push(piece);
  return pieces;
}

/** Deleted ranges of one client, sorted by clock, read from the front as the pieces' clocks rise. */
interface DeleteCursor {
  ranges: number[];
  at: number;
}

function cursors(parsed: Parsed): Map<number, DeleteCursor> {
  const out = new Map<number, DeleteCursor>();
  for (const [client, flat] of parsed.deletes) {
    const pairs: [number, number][] = [];
    for (let i = 0; i < flat.length; i += 2) pairs.push([flat[i], flat[i + 1]]);
    pairs.sort((a, b) => a[0] - b[0]);
    out.set(client, { ranges: pairs.flat(), at: 0 });
  }
  return out;
}

/**
 * The deleted ranges within [from, to), cut to it. Calls for one client come
 * with rising, disjoint clocks, so each range is looked at about once.
 */
function deletesWithin(cursor: DeleteCursor | undefined, from: number, to: number, out: number[]): void {
  if (!cursor) return;
  const { ranges } = cursor;
  // Ranges that end before this piece are done with.
  while (cursor.at < ranges.length && ranges[cursor.at] + ranges[cursor.at + 1] <= from) cursor.at += 2;
  for (let i = cursor.at; i < ranges.length && ranges[i] < to; i += 2) {
    const start = Math.max(ranges[i], from);
    const end = Math.min(ranges[i] + ranges[i + 1], to);
    if (start < end) out.push(start, end - start);
  }
}

/** The deleted ranges outside every section's clocks (the last piece takes them). */
function deletesOutside(parsed: Parsed): Map<number, number[]> {
  const out = new Map<number, number[]>();
  const byClient = new Map(parsed.sections.map((s) => [s.client, s]));
  for (const [client, ranges] of parsed.deletes) {
    const s = byClient.get(client);
    const rest: number[] = [];
    for (let i = 0; i < ranges.length; i += 2) {
      const start = ranges[i];
      const end = start + ranges[i + 1];
      if (!s) {
        rest.push(start, end - start);
        continue;
      }
      if (start < s.clock) rest.push(start, Math.min(end, s.clock) - start);
      if (end > s.end) rest.push(Math.max(start, s.end), end - Math.max(start, s.end));
    }
    if (rest.length) out.set(client, rest);
  }
  return out;
}

function writeDeletes(e: encoding.Encoder, deletes: Map<number, number[]>): void {
  const clients = [...deletes].filter(([, r]) => r.length > 0);
  encoding.writeVarUint(e, clients.length);
  for (const [client, ranges] of clients) {
    encoding.writeVarUint(e, client);
    encoding.writeVarUint(e, ranges.length / 2);
    for (const n of ranges) encoding.writeVarUint(e, n);
  }
}

function encodePiece(update: Uint8Array, piece: Piece, deleted: Map<number, DeleteCursor>, extraDeletes: Map<number, number[]> | null): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, piece.size);
  const deletes = new Map<number, number[]>();
  for (const [s, [from, to]] of piece) {
    encoding.writeVarUint(e, to - from);
    encoding.writeVarUint(e, s.client);
    encoding.writeVarUint(e, s.clocks[from]);
    encoding.writeUint8Array(e, update.subarray(s.starts[from], s.starts[to]));
    const ranges: number[] = [];
    deletesWithin(deleted.get(s.client), s.clocks[from], to < s.clocks.length ? s.clocks[to] : s.end, ranges);
    deletes.set(s.client, ranges);
  }
  if (extraDeletes) {
    for (const [client, ranges] of extraDeletes) deletes.set(client, [...(deletes.get(client) ?? []), ...ranges]);
  }
  writeDeletes(e, deletes);
  return encoding.toUint8Array(e);
}

/**
 * Splits `update` into updates of about `size` structs each that, applied in
 * order, build the same document as `update`. An update of at most `size`
 * structs comes back as it is; one that cannot be read as a version 1 update
 * gives null (apply it whole).
 */
export function splitUpdate(update: Uint8Array, size: number): Uint8Array[] | null {
  let parsed: Parsed;
  try {
    parsed = parse(update);
  } catch {
    return null;
  }
  const total = parsed.sections.reduce((n, s) => n + s.clocks.length, 0);
  if (total <= size) return [update];
  const pieces = cut(parsed, Math.max(1, size));
  const outside = deletesOutside(parsed);
  const deleted = cursors(parsed);
  return pieces.map((piece, i) => encodePiece(update, piece, deleted, i === pieces.length - 1 ? outside : null));
}
