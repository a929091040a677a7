// Document storage: each collaborative document is a snapshot (a merged Yjs
// update with the sequence number of the last update in it) plus a tail of
// update rows. Appends add rows with increasing sequence numbers; large or
// long tails are merged into the snapshot.

import * as Y from "yjs";
import type { SqlConnection, SqlValue } from "@/store/connection";
import { writeTransaction } from "@/store/write-tx";
import { planLoad, splitUpdate, type LoadPlan } from "@/store/update-pieces";
import { PLAN_VERSION, decodeStoredPlan, encodeStoredPlan, restFrom, storedPieces, type StoredPlan } from "@/store/stored-plan";

/** An append that leaves this many update rows compacts the document. */
export const COMPACT_ROWS = 200;
/** Loaded or merged bytes from which a document deserves compaction. */
export const COMPACT_BYTES = 524288;

export interface AppendCall {
  name: string;
  updates: readonly Uint8Array[];
}

export interface DocParts {
  snapSeq: number;
  snapshot: Uint8Array | null;
  updates: { seq: number; data: Uint8Array }[];
  lastSeq: number;
}

/** What the rest of the worker hears about document changes. */
export interface DocHooks {
  /** A document's content changed (the blob collector rescans it). */
  changed?(name: string): void;
  /** Updates were appended with sequence numbers seqBefore + 1 .. seqAfter. */
  appended?(name: string, seqBefore: number, seqAfter: number, updates: readonly Uint8Array[]): void;
  /** A document was deleted. */
  deleted?(name: string): void;
}

interface Merged {
  state: Uint8Array | null;
  /** The snapshot could not be merged and was left out of `state`. */
  snapshotLeftOut: boolean;
}

// One query for both parts: the snapshot row (kind 0) first, then the
// updates after its sequence number (kind 1) in order.
const READ_PARTS = `
SELECT 0, seq, state FROM doc_snapshot WHERE name = ?1
UNION ALL
SELECT 1, seq, data FROM doc_update
  WHERE name = ?1 AND seq > coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0)
ORDER BY 1, 2`;

// The next number is computed in SQL, so an append reads nothing before its
// COMMIT and stays one request.
const INSERT_UPDATE = `
INSERT INTO doc_update (name, seq, data, created_at)
SELECT ?1, max(
    coalesce((SELECT max(seq) FROM doc_update WHERE name = ?1), 0),
    coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0)
  ) + 1, ?2, ?3`;

const COUNT_UPDATES = "SELECT count(*), max(seq) FROM doc_update WHERE name = ?";

// A snapshot is replaced only by one covering at least as much, so a stale
// state can never take the place of a newer one whose updates are gone.
const WRITE_SNAPSHOT = `
INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?1, ?2, ?3, ?4)
ON CONFLICT (name) DO UPDATE SET state = excluded.state, seq = excluded.seq, updated_at = excluded.updated_at
  WHERE excluded.seq >= doc_snapshot.seq`;

const DELETE_UPTO = "DELETE FROM doc_update WHERE name = ? AND seq <= ?";

// READ_PARTS with the snapshot's load plan, when one of this version for
// this root was stored for exactly this snapshot: (kind, seq, bytes, plan,
// head, id, size). With a plan and no tail, only the snapshot's first bytes
// (those of the first pieces) are read.
const READ_PLANNED = `
SELECT 0, s.seq,
    CASE WHEN p.id IS NULL OR EXISTS (SELECT 1 FROM doc_update u WHERE u.name = ?1 AND u.seq > s.seq) THEN s.state
      ELSE substr(s.state, 1, p.head) END,
    p.plan, p.head, p.id, length(s.state)
  FROM doc_snapshot s
  LEFT JOIN doc_plan p ON p.name = s.name AND p.seq = s.seq AND p.size = length(s.state) AND p.version = ?2 AND p.root = ?3
  WHERE s.name = ?1
UNION ALL
SELECT 1, seq, data, NULL, NULL, NULL, NULL FROM doc_update
  WHERE name = ?1 AND seq > coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0)
ORDER BY 1, 2`;

// The rest of a planned snapshot, from the first byte the pieces after the head read; none once the plan is gone.
const READ_REST = `
SELECT p.plan, p.head, p.size, p.rest, substr(s.state, p.rest + 1) FROM doc_plan p
  JOIN doc_snapshot s ON s.name = p.name AND s.seq = p.seq AND length(s.state) = p.size
  WHERE p.id = ?1 AND p.name = ?2`;

// Long documents without a plan for their snapshot, and those with a tail long enough to merge.
const PLANS_DUE = `
SELECT name FROM (
  SELECT s.name AS name FROM doc_snapshot s
    WHERE length(s.state) >= ?1 AND NOT EXISTS (SELECT 1 FROM doc_plan p
      WHERE p.name = s.name AND p.seq = s.seq AND p.size = length(s.state) AND p.version = ?2 AND p.root = ?3)
  UNION
  SELECT name FROM doc_update GROUP BY name HAVING sum(length(data)) >= ?4
) WHERE instr(name, ?5) > 0 ORDER BY name`;

// A new row (and id) every time: writing a snapshot has dropped the old plan.
const WRITE_PLAN = "INSERT OR REPLACE INTO doc_plan (name, seq, size, version, root, head, rest, plan) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

/** A stored part this long is handed out in pieces of about `PIECE_STRUCTS` structs, so its load can be spread over several tasks. */
export const PIECE_FROM_BYTES = 131072;
export const PIECE_STRUCTS = 600;

/** Documents read together in one query (`readMany`). */
export const READ_MANY_CHUNK = 32;
/** Parts read ahead wait this long for their load, at most this many documents and bytes. */
export const READ_AHEAD_MS = 20000;
export const READ_AHEAD_DOCS = 256;
export const READ_AHEAD_BYTES = 16777216;

// READ_PARTS for several documents: rows carry the name first.
const readManySql = (count: number) => {
  const names = Array.from({ length: count }, () => "?").join(", ");
  return `
SELECT name, 0, seq, state FROM doc_snapshot WHERE name IN (${names})
UNION ALL
SELECT u.name, 1, u.seq, u.data FROM doc_update u
  WHERE u.name IN (${names}) AND u.seq > coalesce((SELECT seq FROM doc_snapshot s WHERE s.name = u.name), 0)
ORDER BY 1, 2, 3`;
};

const LIST_DOCS = `
SELECT name FROM doc_snapshot WHERE substr(name, 1, length(?1)) = ?1
UNION
SELECT name FROM doc_update WHERE substr(name, 1, length(?1)) = ?1
ORDER BY name`;

function checkName(name: unknown): string {
  if (typeof name !== "string" || name.length === 0) throw new Error("a document name must be non-empty text");
  return name;
}

function checkBytes(value: unknown, what: string): Uint8Array {
  if (!(value instanceof Uint8Array)) throw new Error(`${what} must be bytes`);
  return value;
}

function mergeAll(updates: Uint8Array[]): Uint8Array {
  return updates.length === 1 ? updates[0] : Y.mergeUpdates(updates);
}

/** Merges snapshot and updates; an unreadable snapshot is left out when updates exist. */
function merge(snapshot: Uint8Array | null, updates: Uint8Array[]): Merged {
  if (!snapshot) return { state: updates.length === 0 ? null : mergeAll(updates), snapshotLeftOut: false };
  if (updates.length === 0) return { state: snapshot, snapshotLeftOut: false };
  try {
    return { state: Y.mergeUpdates([snapshot, ...updates]), snapshotLeftOut: false };
  } catch {
    return { state: mergeAll(updates), snapshotLeftOut: true };
  }
}

/** Rows of READ_PARTS (kind, seq, bytes) of one document as its parts. */
function partsOf(rows: readonly (readonly unknown[])[]): DocParts {
  let snapSeq = 0;
  let snapshot: Uint8Array | null = null;
  const updates: DocParts["updates"] = [];
  for (const [kind, seq, data] of rows) {
    if (kind === 0) {
      snapSeq = seq as number;
      snapshot = data as Uint8Array;
    } else {
      updates.push({ seq: seq as number, data: data as Uint8Array });
    }
  }
  const lastSeq = updates.length > 0 ? updates[updates.length - 1].seq : snapSeq;
  return { snapSeq, snapshot, updates, lastSeq };
}

export class DocStorage {
  /** Documents whose loaded parts were large enough to deserve compaction. */
  readonly compactPendingSet = new Set<string>();
  /** Long documents loaded through a plan without a stored one, with the root planned for. */
  readonly planPendingSet = new Map<string, string>();
  /** Planned loads whose pieces after the first are still to be asked for: document name to plan id. */
  private readonly restDue = new Map<string, number>();
  /** The pieces still to come of plans whose snapshot was written again meanwhile, by plan id. */
  private readonly restKept = new Map<number, Uint8Array[]>();
  /**
   * Documents whose snapshot failed to merge. Their snapshot is never
   * replaced by the updates alone (that would lose the document), so they
   * are not compacted again in this worker's life.
   */
  private readonly unmergeable = new Set<string>();
  /**
   * Update row count and last sequence number of documents appended to in
   * this worker's life. Only this worker writes the store, so the numbers
   * stay exact; every other write adjusts or forgets them.
   */
  private readonly tails = new Map<string, { rows: number; lastSeq: number }>();
  /**
   * Parts read ahead for documents about to be loaded, in read order. A load
   * takes its entry; every write to the document drops it first, so an entry
   * always holds what the store holds.
   */
  private readonly ahead = new Map<string, { parts: DocParts; bytes: number; at: number }>();
  private aheadBytes = 0;

  constructor(
    private readonly conn: SqlConnection,
    private readonly hooks: DocHooks = {},
    private readonly now: () => number = Date.now,
  ) {}

  readDocParts(name: string): DocParts {
    return partsOf(this.conn.rows(READ_PARTS, [name]));
  }

  /** The parts of several documents, a chunk of them per query; a document without rows has none. */
  readMany(names: readonly string[]): Map<string, DocParts> {
    const out = new Map<string, DocParts>();
    const list = [...new Set(names.map(checkName))];
    for (let i = 0; i < list.length; i += READ_MANY_CHUNK) {
      const chunk = list.slice(i, i + READ_MANY_CHUNK);
      const rows = this.conn.rows(readManySql(chunk.length), [...chunk, ...chunk]);
      let from = 0;
      for (let j = 1; j <= rows.length; j++) {
        if (j < rows.length && rows[j][0] === rows[from][0]) continue;
        out.set(String(rows[from][0]), partsOf(rows.slice(from, j).map((row) => row.slice(1))));
        from = j;
      }
    }
    return out;
  }

  /**
   * Reads the parts of documents that are about to be loaded in one go, so
   * their loads cost no query of their own. Returns how many were read.
   */
  readAhead(names: readonly string[]): number {
    if (!Array.isArray(names)) throw new Error("document names must be a list");
    const at = this.now();
    for (const [name, entry] of this.ahead) if (at - entry.at > READ_AHEAD_MS) this.dropAhead(name);
    const wanted = names.filter((n) => !this.ahead.has(checkName(n)));
    if (wanted.length === 0) return 0;
    const found = this.readMany(wanted);
    for (const name of wanted) {
      const parts = found.get(name) ?? partsOf([]);
      const bytes = (parts.snapshot?.length ?? 0) + parts.updates.reduce((n, u) => n + u.data.length, 0);
      this.ahead.set(name, { parts, bytes, at });
      this.aheadBytes += bytes;
    }
    for (const name of this.ahead.keys()) {
      if (this.ahead.size <= READ_AHEAD_DOCS && this.aheadBytes <= READ_AHEAD_BYTES) break;
      this.dropAhead(name);
    }
    return wanted.length;
  }

  /** The read-ahead parts of a document (taken), else a fresh read. */
  private takeParts(name: string): DocParts {
    const entry = this.ahead.get(name);
    if (!entry) return this.readDocParts(name);
    this.dropAhead(name);
    return this.now() - entry.at > READ_AHEAD_MS ? this.readDocParts(name) : entry.parts;
  }

  private dropAhead(name: string): void {
    const entry = this.ahead.get(name);
    if (!entry) return;
    this.ahead.delete(name);
    this.aheadBytes -= entry.bytes;
  }

  loadDoc(name: string): Uint8Array | null {
    checkName(name);
    const parts = this.takeParts(name);
    const merged = merge(
      parts.snapshot,
      parts.updates.map((u) => u.data),
    );
    if (merged.snapshotLeftOut) this.unmergeable.add(name);
    const state = merged.state;
    if (state && parts.updates.length > 0 && state.length >= COMPACT_BYTES && !merged.snapshotLeftOut) {
      try {
        this.writeSnapshot(name, state, parts.lastSeq);
        this.compactPendingSet.delete(name);
      } catch {
        // The load still succeeds; the next one tries again.
      }
    }
    return state;
  }

  /**
   * The snapshot and the updates after it, in order and unmerged, to be
   * applied one after the other; a long one comes in pieces (see
   * `splitUpdate`) that build the same document.
   */
  loadDocParts(name: string): Uint8Array[] | null {
    checkName(name);
    const stored = this.storedParts(name);
    if (stored === null) return null;
    const list: Uint8Array[] = [];
    for (const part of stored) {
      const pieces = part.length >= PIECE_FROM_BYTES ? splitUpdate(part, PIECE_STRUCTS) : null;
      if (pieces) list.push(...pieces);
      else list.push(part);
    }
    return list;
  }

  /**
   * The stored parts as `loadDocParts` gives them, with what each piece
   * changes of the ones before it in the block group of root `root` (see
   * `planLoad`), so a view of that group can use the document early.
   */
  loadDocPlan(name: string, root: string): LoadPlan | null {
    checkName(name);
    if (typeof root !== "string") throw new Error("root must be a string");
    let parts: DocParts;
    let kept: StoredPlan | null = null;
    let id = 0;
    if (this.ahead.has(name)) parts = this.takeParts(name);
    else {
      const rows = this.conn.rows(READ_PLANNED, [name, PLAN_VERSION, root]);
      parts = partsOf(rows.map((row) => row.slice(0, 3)));
      const snap = rows.length > 0 && rows[0][0] === 0 ? rows[0] : null;
      if (snap && snap[3] instanceof Uint8Array) {
        id = Number(snap[5]);
        kept = decodeStoredPlan(snap[3], Number(snap[6]), Number(snap[4]));
        if (parts.updates.length === 0) {
          // Only the head was read: the pieces it makes now, the rest on request.
          try {
            if (!kept) throw new RangeError("unreadable plan");
            const head = storedPieces(kept, parts.snapshot!, 0, kept.headPieces);
            const more = kept.recipes.length - kept.headPieces;
            if (more > 0) this.restDue.set(name, id);
            return { parts: head, hazards: kept.hazards, groupChildren: kept.groupChildren, ...(more > 0 ? { rest: { id, pieces: more } } : {}) };
          } catch {
            // A plan that does not fit the snapshot: read whole and planned afresh.
            kept = null;
            parts = this.readDocParts(name);
          }
        }
      }
    }
    const stored = this.listParts(name, parts);
    if (stored === null) return null;
    const plan = planLoad(stored, { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root });
    // A long document gets its plan stored (and a long tail merged) in quiet time.
    if (plan.parts.length > stored.length && (!kept || this.compactPendingSet.has(name))) this.planPendingSet.set(name, root);
    return plan;
  }

  /**
   * The pieces of a planned load still to come (see `loadDocPlan`'s `rest`),
   * made from the same snapshot as its first pieces; null when that snapshot
   * is no longer stored (the caller then loads the document whole).
   */
  loadDocRest(name: string, id: number): Uint8Array[] | null {
    checkName(name);
    if (!Number.isSafeInteger(id)) throw new Error("a plan id must be a whole number");
    const kept = this.restKept.get(id);
    this.restKept.delete(id);
    if (this.restDue.get(name) === id) this.restDue.delete(name);
    return kept ?? this.readRest(name, id);
  }

  private readRest(name: string, id: number): Uint8Array[] | null {
    const row = this.conn.rows(READ_REST, [id, name])[0];
    if (!row || !(row[0] instanceof Uint8Array) || !(row[4] instanceof Uint8Array)) return null;
    const plan = decodeStoredPlan(row[0], Number(row[2]), Number(row[1]));
    if (!plan) return null;
    try {
      return storedPieces(plan, row[4], plan.headPieces, plan.recipes.length, Number(row[3]));
    } catch {
      return null;
    }
  }

  /** Before its snapshot is written again, a document's rest still due is read and kept for its request. */
  private keepRest(name: string): void {
    const id = this.restDue.get(name);
    if (id === undefined) return;
    this.restDue.delete(name);
    try {
      const rest = this.readRest(name, id);
      if (rest) this.restKept.set(id, rest);
    } catch {
      // Its request then finds none and the document loads whole.
    }
  }

  /**
   * Stores the load plans of the documents whose planned loads found none
   * (at most `limit` of them): each in its own write transaction, a tail of
   * `COMPACT_BYTES` or more first merged into the snapshot. Returns how many
   * plans were written.
   */
  planPending(limit = Infinity): number {
    let count = 0;
    for (const [name, root] of [...this.planPendingSet].slice(0, limit)) {
      this.planPendingSet.delete(name);
      try {
        if (this.storePlan(name, root)) count++;
      } catch {
        // Derived data: the document loads as it is without it.
      }
    }
    return count;
  }

  /**
   * Notes for planning (`planPendingSet`, with root `root`) every document
   * whose name holds `kind` and that is long enough to load in pieces but has
   * no plan for its snapshot, or has a tail long enough to be merged first.
   * Returns how many it noted.
   */
  notePlansDue(kind: string, root: string): number {
    const rows = this.conn.rows(PLANS_DUE, [PIECE_FROM_BYTES, PLAN_VERSION, root, COMPACT_BYTES, kind]);
    for (const [name] of rows) if (!this.unmergeable.has(String(name))) this.planPendingSet.set(String(name), root);
    return rows.length;
  }

  private storePlan(name: string, root: string): boolean {
    if (this.unmergeable.has(name)) return false;
    this.dropAhead(name);
    let compacted = false;
    const wrote = writeTransaction(this.conn, () => {
      const parts = this.readDocParts(name);
      let state = parts.snapshot;
      let seq = parts.snapSeq;
      const total = (state?.length ?? 0) + parts.updates.reduce((n, u) => n + u.data.length, 0);
      if (parts.updates.length > 0 && total >= COMPACT_BYTES) {
        const merged = this.writeMerged(name, parts);
        if (merged === false) return false;
        if (merged) {
          state = merged;
          seq = parts.lastSeq;
          compacted = true;
        }
      }
      if (!state || state.length < PIECE_FROM_BYTES) return false;
      const plan = planLoad([state], { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root, recipes: true });
      if (!plan.hazards) return false;
      const { bytes, head } = encodeStoredPlan(plan);
      const decoded = decodeStoredPlan(bytes, state.length, head)!;
      this.conn.run(WRITE_PLAN, [name, seq, state.length, PLAN_VERSION, root, head, restFrom(decoded, decoded.headPieces), bytes]);
      return true;
    });
    if (compacted) {
      this.compactPendingSet.delete(name);
      const tail = this.tails.get(name);
      if (tail) tail.rows = 0;
    }
    return wrote;
  }

  /** The snapshot and updates in order (null when none); notes a large tail for compaction. */
  private storedParts(name: string): Uint8Array[] | null {
    return this.listParts(name, this.takeParts(name));
  }

  private listParts(name: string, parts: DocParts): Uint8Array[] | null {
    const list: Uint8Array[] = [];
    if (parts.snapshot) list.push(parts.snapshot);
    for (const u of parts.updates) list.push(u.data);
    const total = list.reduce((n, p) => n + p.length, 0);
    if (parts.updates.length > 0 && total >= COMPACT_BYTES) this.compactPendingSet.add(name);
    return list.length === 0 ? null : list;
  }

  appendUpdates(name: string, updates: readonly Uint8Array[]): void {
    const [error] = this.appendMany([{ name, updates }]);
    if (error) throw error;
  }

  /**
   * Appends the updates of several calls in one write transaction (one
   * request to the native side), in order. Each call gets its own outcome:
   * null, or the error that refused it. When the shared transaction fails,
   * each call is tried again on its own.
   */
  appendMany(calls: readonly AppendCall[]): (Error | null)[] {
    const outcomes: (Error | null)[] = calls.map(() => null);
    const valid: AppendCall[] = [];
    calls.forEach((call, i) => {
      try {
        checkName(call.name);
        if (!Array.isArray(call.updates)) throw new Error("updates must be a list");
        for (const u of call.updates) checkBytes(u, "an update");
        if (call.updates.length > 0) valid.push(call);
      } catch (error) {
        outcomes[i] = error as Error;
      }
    });
    if (valid.length === 0) return outcomes;
    for (const call of valid) this.dropAhead(call.name);
    const createdAt = this.now();
    try {
      writeTransaction(this.conn, () => {
        for (const call of valid) for (const u of call.updates) this.conn.run(INSERT_UPDATE, [call.name, u, createdAt]);
      });
    } catch (error) {
      for (const call of valid) this.tails.delete(call.name);
      if (valid.length === 1) {
        outcomes[calls.indexOf(valid[0])] = error as Error;
        return outcomes;
      }
      for (const call of valid) outcomes[calls.indexOf(call)] = this.appendMany([call])[0];
      return outcomes;
    }
    this.afterAppend(valid);
    return outcomes;
  }

  /** Tells the listeners about committed appends and compacts long tails. */
  private afterAppend(calls: readonly AppendCall[]): void {
    const byName = new Map<string, (readonly Uint8Array[])[]>();
    for (const call of calls) {
      const lists = byName.get(call.name) ?? [];
      lists.push(call.updates);
      byName.set(call.name, lists);
    }
    for (const [name, lists] of byName) {
      const total = lists.reduce((n, l) => n + l.length, 0);
      let tail = this.tails.get(name);
      let seq: number;
      if (tail) {
        seq = tail.lastSeq;
        tail.rows += total;
        tail.lastSeq += total;
      } else {
        // The one count query, made once per document in the worker's life.
        try {
          const [count, maxSeq] = this.conn.rows(COUNT_UPDATES, [name])[0] as [number, number];
          tail = { rows: count, lastSeq: maxSeq };
        } catch {
          continue; // The append has succeeded; its numbers are read again next time.
        }
        this.tails.set(name, tail);
        seq = tail.lastSeq - total;
      }
      for (const updates of lists) {
        const before = seq;
        seq += updates.length;
        this.tell(() => this.hooks.changed?.(name));
        this.tell(() => this.hooks.appended?.(name, before, seq, updates));
      }
      if (tail.rows >= COMPACT_ROWS) {
        this.compactPendingSet.delete(name);
        try {
          this.compact(name);
        } catch {
          // The append has succeeded; a later append or load compacts.
          this.tails.delete(name);
        }
      }
    }
  }

  /** Merges the tail into the snapshot in one transaction; true when it wrote. */
  compact(name: string): boolean {
    if (this.unmergeable.has(name)) return false;
    this.dropAhead(name);
    const wrote = writeTransaction(this.conn, () => {
      const parts = this.readDocParts(name);
      if (parts.updates.length === 0) return false;
      return this.writeMerged(name, parts) instanceof Uint8Array;
    });
    const tail = this.tails.get(name);
    if (wrote && tail) tail.rows = 0;
    return wrote;
  }

  /**
   * Inside a write transaction: merges the read tail into the snapshot and
   * writes it. The new state; null when nothing merged; false when the
   * snapshot does not merge (the document is then never compacted again).
   */
  private writeMerged(name: string, parts: DocParts): Uint8Array | null | false {
    const merged = merge(
      parts.snapshot,
      parts.updates.map((u) => u.data),
    );
    if (merged.snapshotLeftOut) {
      this.unmergeable.add(name);
      return false;
    }
    if (!merged.state) return null;
    this.writeSnapshotRows(name, merged.state, parts.lastSeq);
    return merged.state;
  }

  compactDoc(name: string, state: Uint8Array, seq: number): void {
    checkName(name);
    checkBytes(state, "a document state");
    if (!Number.isSafeInteger(seq) || seq < 0) throw new Error("a sequence number must be a whole number of 0 or more");
    this.tell(() => this.hooks.changed?.(name));
    this.compactPendingSet.delete(name);
    this.writeSnapshot(name, state, seq);
    this.unmergeable.delete(name);
  }

  compactPending(): number {
    let count = 0;
    for (const name of [...this.compactPendingSet]) {
      this.compactPendingSet.delete(name);
      try {
        if (this.compact(name)) count++;
      } catch {
        // Skipped; the document stays loadable as it is.
      }
    }
    return count;
  }

  /** Forgets what this worker remembers of documents rewritten behind its back (a restore). */
  forget(names: Iterable<string>): void {
    for (const name of names) {
      this.dropAhead(name);
      this.tails.delete(name);
      this.compactPendingSet.delete(name);
      this.planPendingSet.delete(name);
      this.restDue.delete(name);
      this.unmergeable.delete(name);
    }
  }

  deleteDoc(name: string): void {
    checkName(name);
    this.compactPendingSet.delete(name);
    this.planPendingSet.delete(name);
    this.unmergeable.delete(name);
    this.tails.delete(name);
    this.dropAhead(name);
    this.keepRest(name);
    writeTransaction(this.conn, () => {
      this.conn.run("DELETE FROM doc_snapshot WHERE name = ?", [name]);
      this.conn.run("DELETE FROM doc_update WHERE name = ?", [name]);
    });
    this.tell(() => this.hooks.deleted?.(name));
  }

  listDocs(prefix: string): string[] {
    if (typeof prefix !== "string") throw new Error("a prefix must be text");
    return this.conn.rows(LIST_DOCS, [prefix]).map((row) => String(row[0]));
  }

  /** Listeners run after the write has committed; their failures don't undo it. */
  private tell(notify: () => void): void {
    try {
      notify();
    } catch {
      // Keeping the index or collector current is their own concern.
    }
  }

  private writeSnapshot(name: string, state: Uint8Array, seq: number): void {
    this.dropAhead(name);
    try {
      writeTransaction(this.conn, () => this.writeSnapshotRows(name, state, seq));
    } finally {
      this.tails.delete(name);
    }
  }

  private writeSnapshotRows(name: string, state: Uint8Array, seq: number): void {
    this.keepRest(name);
    const params: SqlValue[] = [name, state, seq, this.now()];
    this.conn.run(WRITE_SNAPSHOT, params);
    this.conn.run(DELETE_UPTO, [name, seq]);
  }
}
