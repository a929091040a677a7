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
  /** Per struct: its info byte. */
  info: Uint8Array;
  /** Per struct: origin, right origin and parent id as client and clock pairs (NaN where absent). */
  refs: Float64Array;
  /** Struct index to the name of the root it is a direct child of (structs that name their parent). */
  roots: Map<number, string>;
  /** Index of the section's first struct among all structs of a load. */
  base: number;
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

  /** Reads a string. */
  text(): string {
    const n = this.uint();
    if (this.pos + n > this.arr.length) throw new RangeError("string beyond the end");
    const text = new TextDecoder().decode(this.arr.subarray(this.pos, this.pos + n));
    this.pos += n;
    return text;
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
    const infos = new Uint8Array(structs);
    const refs = new Float64Array(structs * 6).fill(NaN);
    const roots = new Map<number, string>();
    const deps: number[] = [];
    const ref = (at: number) => {
      const c = r.uint();
      const k = r.uint();
      refs[at] = c;
      refs[at + 1] = k;
      if (c !== client) deps.push(c, k);
    };
    for (let i = 0; i < structs; i++) {
      starts[i] = r.pos;
      clocks[i] = clock;
      depFrom[i] = deps.length;
      if (r.pos >= update.length) throw new RangeError("update ends early");
      const info = update[r.pos++];
      infos[i] = info;
      const kind = info & BITS5;
      if (kind === GC || kind === SKIP) {
        clock += r.uint();
        continue;
      }
      if (info & HAS_ORIGIN) ref(i * 6);
      if (info & HAS_RIGHT_ORIGIN) ref(i * 6 + 2);
      if ((info & (HAS_ORIGIN | HAS_RIGHT_ORIGIN)) === 0) {
        if (r.uint() === 1) roots.set(i, r.text());
        else ref(i * 6 + 4);
        if (info & HAS_PARENT_SUB) r.string();
      }
      clock += r.content(kind);
    }
    starts[structs] = r.pos;
    depFrom[structs] = deps.length;
    sections.push({ client, clock: clocks.length > 0 ? clocks[0] : clock, starts, clocks, end: clock, deps, depFrom, info: infos, refs, roots, base: 0 });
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
function cut(parsed: Parsed, size: number, order: number[] | null = null): Piece[] {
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
    order?.push(s.base + i);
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
          order?.push(s.base + i);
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

/**
 * How a piece is made of its stored part: bytes of its own (headers and
 * deletions) and runs [start, end) of the part's bytes, in order.
 */
export type PieceRecipe = (Uint8Array | readonly [number, number])[];

/** The piece `recipe` makes of `part`, whose bytes from `offset` on are `bytes` (a part read from there on). */
export function pieceFrom(bytes: Uint8Array, recipe: PieceRecipe, offset = 0): Uint8Array {
  let length = 0;
  for (const seg of recipe) length += seg instanceof Uint8Array ? seg.length : seg[1] - seg[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const seg of recipe) {
    if (seg instanceof Uint8Array) {
      out.set(seg, at);
      at += seg.length;
    } else {
      if (seg[0] < offset || seg[1] - offset > bytes.length) throw new RangeError("a piece's bytes lie outside what was read");
      out.set(bytes.subarray(seg[0] - offset, seg[1] - offset), at);
      at += seg[1] - seg[0];
    }
  }
  return out;
}

/** The recipe of a piece (see `pieceFrom`). */
function pieceRecipe(piece: Piece, deleted: Map<number, DeleteCursor>, extraDeletes: Map<number, number[]> | null): PieceRecipe {
  const recipe: PieceRecipe = [];
  let e = encoding.createEncoder();
  encoding.writeVarUint(e, piece.size);
  const deletes = new Map<number, number[]>();
  for (const [s, [from, to]] of piece) {
    encoding.writeVarUint(e, to - from);
    encoding.writeVarUint(e, s.client);
    encoding.writeVarUint(e, s.clocks[from]);
    recipe.push(encoding.toUint8Array(e), [s.starts[from], s.starts[to]]);
    e = encoding.createEncoder();
    const ranges: number[] = [];
    deletesWithin(deleted.get(s.client), s.clocks[from], to < s.clocks.length ? s.clocks[to] : s.end, ranges);
    deletes.set(s.client, ranges);
  }
  if (extraDeletes) {
    for (const [client, ranges] of extraDeletes) deletes.set(client, [...(deletes.get(client) ?? []), ...ranges]);
  }
  writeDeletes(e, deletes);
  recipe.push(encoding.toUint8Array(e));
  return recipe;
}

function encodePiece(update: Uint8Array, piece: Piece, deleted: Map<number, DeleteCursor>, extraDeletes: Map<number, number[]> | null): Uint8Array {
  return pieceFrom(update, pieceRecipe(piece, deleted, extraDeletes));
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

// A load plan: the pieces of every stored part of a document, and what each
// piece changes of what the pieces before it built, as far as a view that
// shows one root's block group needs to know to use the document before the
// last piece is in. Each struct is placed by what it refers to: its origin or
// right origin (it lands in the same parent), else the parent it names.

/** The piece changes the block (group child) with this id. */
export const HAZARD_BLOCK = 1;
/** The piece inserts group children right after the item with this id. */
export const HAZARD_AFTER = 2;
/** The piece changes something else (the root, the group itself, another root): nothing is usable before it. */
export const HAZARD_WHOLE = 3;

export interface LoadPlan {
  /** The updates to apply in order. */
  parts: Uint8Array[];
  /** Flat [piece index, kind, client, clock] per hazard; null when the parts could not be read. */
  hazards: Float64Array | null;
  /** Children of the root's block group once every piece is in (an upper bound: some may be deleted). */
  groupChildren: number;
  /** How each piece is made of its part (asked for by `recipes`; parts one after the other). */
  recipes?: PieceRecipe[];
  /** The pieces after `parts` still to be asked for (`loadDocRest` with this id), when the plan was stored. */
  rest?: { id: number; pieces: number };
}

// Where a struct is, for the plan.
const UNRESOLVED = -9;
const UNKNOWN = -1;
/** In the planned root's own list or map. */
const ROOT_LEVEL = -2;
/** A child (or attribute) of a type at the root's level: the block group. */
const GROUP_LEVEL = -3;
const OTHER_ROOT = -4;
/** Garbage-collected: never shown, whatever refers to it is dropped too. */
const INERT = -5;
const TYPE = 7;

/**
 * Splits each part of at least `fromBytes` into pieces of about `size`
 * structs (smaller parts stay whole) and notes what each piece changes of
 * the pieces before it, for the block group of root `root`.
 */
export function planLoad(stored: readonly Uint8Array[], options: { size: number; fromBytes: number; root: string; recipes?: boolean }): LoadPlan {
  const recipes: PieceRecipe[] | null = options.recipes ? [] : null;
  const parsedParts: (Parsed | null)[] = stored.map((part) => {
    try {
      return parse(part);
    } catch {
      return null;
    }
  });
  let base = 0;
  const byClient = new Map<number, Section[]>();
  for (const parsed of parsedParts) {
    for (const s of parsed?.sections ?? []) {
      s.base = base;
      base += s.clocks.length;
      const list = byClient.get(s.client);
      if (list) list.push(s);
      else byClient.set(s.client, [s]);
    }
  }
  const total = base;
  const owner = new Int32Array(total).fill(UNRESOLVED);
  const inMap = new Uint8Array(total);
  const pieceOf = new Int32Array(total).fill(-1);
  const sectionOf: Section[] = new Array(total);
  for (const list of byClient.values()) for (const s of list) for (let i = 0; i < s.clocks.length; i++) sectionOf[s.base + i] = s;

  /** The struct of `s` holding `clock` (which `s` must span): its index among all. */
  const findIn = (s: Section, clock: number): number => {
    const c = s.clocks;
    let lo = 0;
    let hi = c.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (c[mid] <= clock) lo = mid;
      else hi = mid - 1;
    }
    return s.base + lo;
  };
  /** The struct holding (client, clock): its index among all, or -1. */
  const find = (client: number, clock: number): number => {
    for (const s of byClient.get(client) ?? []) if (clock >= s.clock && clock < s.end && s.clocks.length > 0) return findIn(s, clock);
    return -1;
  };
  /** `find` for a struct that struct `g` refers to: most refer to the one right before them, or to one of their own section. */
  const findNear = (g: number, client: number, clock: number): number => {
    const s = sectionOf[g];
    if (client !== s.client || clock < s.clock || clock >= s.end) return find(client, clock);
    const i = g - s.base;
    if (i > 0 && clock >= s.clocks[i - 1] && clock < s.clocks[i]) return g - 1;
    return findIn(s, clock);
  };
  const kindOf = (g: number) => sectionOf[g].info[g - sectionOf[g].base] & BITS5;
  const childrenOwner = (t: number): number => {
    if (kindOf(t) !== TYPE) return kindOf(t) === GC ? INERT : UNKNOWN;
    const o = owner[t];
    if (o === ROOT_LEVEL) return GROUP_LEVEL;
    if (o === GROUP_LEVEL) return t;
    return o === UNRESOLVED ? UNKNOWN : o;
  };
  const idOf = (g: number): [number, number] => {
    const s = sectionOf[g];
    return [s.client, s.clocks[g - s.base]];
  };

  const pieces: Uint8Array[] = [];
  const hazards: number[] = [];
  const hazard = (piece: number, kind: number, client: number, clock: number) => hazards.push(piece, kind, client, clock);
  let groupChildren = 0;
  let readable = true;

  stored.forEach((part, p) => {
    const parsed = parsedParts[p];
    if (!parsed) {
      // Unreadable: applied whole, and nothing before it is usable.
      readable = false;
      hazard(pieces.length, HAZARD_WHOLE, 0, 0);
      recipes?.push([[0, part.length]]);
      pieces.push(part);
      return;
    }
    const structs = parsed.sections.reduce((n, s) => n + s.clocks.length, 0);
    const split = part.length >= options.fromBytes && structs > options.size;
    const order: number[] = [];
    const cuts = cut(parsed, split ? Math.max(1, options.size) : Infinity, order);
    const first = pieces.length;
    if (split) {
      const outside = deletesOutside(parsed);
      const deleted = cursors(parsed);
      cuts.forEach((piece, i) => {
        const recipe = pieceRecipe(piece, deleted, i === cuts.length - 1 ? outside : null);
        recipes?.push(recipe);
        pieces.push(pieceFrom(part, recipe));
      });
    } else {
      recipes?.push([[0, part.length]]);
      pieces.push(part);
    }
    // Piece of each struct, in the order of the cut.
    let at = 0;
    cuts.forEach((piece, i) => {
      let n = 0;
      for (const [, [from, to]] of piece) n += to - from;
      for (let k = 0; k < n; k++) pieceOf[order[at++]] = first + i;
    });
    for (const g of order) {
      const s = sectionOf[g];
      const i = g - s.base;
      const info = s.info[i];
      const kind = info & BITS5;
      const piece = pieceOf[g];
      if (kind === GC) {
        owner[g] = INERT;
        continue;
      }
      if (kind === SKIP) {
        owner[g] = UNKNOWN;
        hazard(piece, HAZARD_WHOLE, 0, 0);
        continue;
      }
      const r = s.refs;
      let o = UNKNOWN;
      let sub = 0;
      let originAt = -1;
      if (info & (HAS_ORIGIN | HAS_RIGHT_ORIGIN)) {
        const at = info & HAS_ORIGIN ? i * 6 : i * 6 + 2;
        const t = findNear(g, r[at], r[at + 1]);
        if (t >= 0 && owner[t] !== UNRESOLVED) {
          o = owner[t];
          sub = inMap[t];
        }
        if (info & HAS_ORIGIN) originAt = t;
      } else {
        sub = info & HAS_PARENT_SUB ? 1 : 0;
        const name = s.roots.get(i);
        if (name !== undefined) o = name === options.root ? ROOT_LEVEL : OTHER_ROOT;
        else {
          const t = findNear(g, r[i * 6 + 4], r[i * 6 + 5]);
          o = t >= 0 ? childrenOwner(t) : UNKNOWN;
        }
      }
      owner[g] = o;
      inMap[g] = sub;
      if (o === INERT) continue;
      if (o === GROUP_LEVEL) {
        if (sub || originAt < 0) hazard(piece, HAZARD_WHOLE, 0, 0);
        else if (pieceOf[originAt] < piece) hazard(piece, HAZARD_AFTER, r[i * 6], r[i * 6 + 1]);
        if (!sub && kind === TYPE) groupChildren++;
      } else if (o >= 0) {
        if (pieceOf[o] < piece) hazard(piece, HAZARD_BLOCK, ...idOf(o));
      } else {
        hazard(piece, HAZARD_WHOLE, 0, 0);
      }
    }
    // Deletions of structs from earlier pieces (those of its own structs go with them).
    const last = pieces.length - 1;
    for (const [client, ranges] of parsed.deletes) {
      for (let k = 0; k < ranges.length; k += 2) {
        const end = ranges[k] + ranges[k + 1];
        for (const s of byClient.get(client) ?? []) {
          if (end <= s.clock || ranges[k] >= s.end || s.clocks.length === 0) continue;
          for (let g = findIn(s, Math.max(ranges[k], s.clock)); g < s.base + s.clocks.length && s.clocks[g - s.base] < end; g++) {
            if (pieceOf[g] < 0 || pieceOf[g] >= first) continue;
            const o = owner[g];
            if (o === INERT) continue;
            if (o === GROUP_LEVEL) {
              if (kindOf(g) === TYPE && !inMap[g]) hazard(last, HAZARD_BLOCK, ...idOf(g));
              else if (inMap[g]) hazard(last, HAZARD_WHOLE, 0, 0);
            } else if (o >= 0) hazard(last, HAZARD_BLOCK, ...idOf(o));
            else hazard(last, HAZARD_WHOLE, 0, 0);
          }
        }
      }
    }
  });
  const plan: LoadPlan = { parts: pieces, hazards: readable ? Float64Array.from(hazards) : null, groupChildren };
  if (recipes) plan.recipes = recipes;
  return plan;
}
