// The blob collector in the database worker: a scan finds the stored files
// no document refers to and marks them with the time they were first found
// unused; a sweep deletes marked files after their grace time (30 days, or 7
// once the server is known to hold a copy). Documents changed during or after
// a scan are read again by the sweep before anything is deleted.

import * as Y from "yjs";
import type { SqlConnection } from "@/store/connection";
import type { DocStorage } from "@/store/docs";
import { blobHashesIn } from "@/store/local-data";
import { getMeta, listMeta, setMeta } from "@/store/meta";
import { writeTransaction } from "@/store/write-tx";
import { LAST_RUN_KEY } from "@/store/blob-gc-keys";

export const MARKS_KEY = "blob.gc.marks";
export const SEEN_KEY = "blob.gc.seen";
export { LAST_RUN_KEY };
/** Files the upload queue saw reach the server (hash → when): their marks start as confirmed. */
export const ON_SERVER_KEY = "blob.gc.onServer";

export const SCAN_SLICE_MS = 12;
/** A sweep needs a scan younger than this. */
export const SCAN_FRESH_MS = 600000;
export const UNREFERENCED_GRACE_MS = 2592000000;
export const ON_SERVER_GRACE_MS = 604800000;

export interface BlobMark {
  since: number;
  ws?: string[];
  server?: number;
}

export type ScanResult = { status: "ok"; toCheck: { hash: string; ws: string[] }[] } | { status: "failed" };
export interface SweepRequest {
  confirmed: string[];
  freeNow: boolean;
}
export type SweepResult = { status: "ok"; deleted: number; freedBytes: number } | { status: "stale" };
export interface BlobStats {
  count: number;
  bytes: number;
  unused: number;
  unusedBytes: number;
  nextDeleteAt: number | null;
}

export interface BlobCollectorOptions {
  now?: () => number;
  /** A monotonic clock for the scan's time slices. */
  clock?: () => number;
  /** Lets other work run (the scan calls it after each slice). */
  pause?: () => Promise<void>;
}

const HASH = /^[0-9a-f]{64}$/;

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const stringList = (v: unknown): string[] | undefined =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : undefined;

function readMarks(raw: unknown): Map<string, BlobMark> {
  const marks = new Map<string, BlobMark>();
  if (!isObject(raw)) return marks;
  for (const [hash, value] of Object.entries(raw)) {
    if (!HASH.test(hash) || !isObject(value) || typeof value.since !== "number") continue;
    const mark: BlobMark = { since: value.since };
    const ws = stringList(value.ws);
    if (ws && ws.length > 0) mark.ws = ws;
    if (typeof value.server === "number") mark.server = value.server;
    marks.set(hash, mark);
  }
  return marks;
}

function readOnServer(raw: unknown): Map<string, number> {
  const out = new Map<string, number>();
  if (!isObject(raw)) return out;
  for (const [hash, at] of Object.entries(raw)) if (HASH.test(hash) && typeof at === "number") out.set(hash, at);
  return out;
}

function readSeen(raw: unknown): Map<string, string[]> {
  const seen = new Map<string, string[]>();
  if (!isObject(raw)) return seen;
  for (const [hash, value] of Object.entries(raw)) {
    const ws = stringList(value);
    if (ws) seen.set(hash, ws);
  }
  return seen;
}

/** The workspace id of a workspace document name ("ws:<id>:..."), or null. */
function workspaceOf(name: string): string | null {
  const m = /^ws:([^:]+):/.exec(name);
  return m ? m[1] : null;
}

const defaultPause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const defaultClock = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

export function createBlobCollector(conn: SqlConnection, docs: DocStorage, options: BlobCollectorOptions = {}) {
  const now = options.now ?? Date.now;
  const clock = options.clock ?? defaultClock;
  const pause = options.pause ?? defaultPause;
  let running: Promise<ScanResult> | null = null;
  let lastScanAt: number | null = null;
  /** Documents changed since the current or last scan began; null before any scan. */
  let touched: Set<string> | null = null;

  /**
   * Hashes a document refers to in its current content: its stored parts are
   * applied to a fresh document and encoded again, so deleted content is
   * left out. Throws when the document cannot be read.
   */
  function referencesOf(name: string, into = new Set<string>()): Set<string> {
    const parts = docs.readDocParts(name);
    const doc = new Y.Doc();
    try {
      if (parts.snapshot) Y.applyUpdate(doc, parts.snapshot);
      for (const u of parts.updates) Y.applyUpdate(doc, u.data);
      return blobHashesIn(Y.encodeStateAsUpdate(doc), into);
    } finally {
      doc.destroy();
    }
  }

  function storedBlobs(): Map<string, number> {
    return new Map(conn.rows("SELECT hash, size FROM blob").map(([hash, size]) => [String(hash), Number(size)]));
  }

  async function runScan(): Promise<ScanResult> {
    lastScanAt = null;
    touched = new Set();
    const referenced = new Map<string, string[]>();
    try {
      let sliceStart = clock();
      for (const name of docs.listDocs("ws:")) {
        const ws = workspaceOf(name);
        if (ws === null) continue;
        for (const hash of referencesOf(name)) {
          const list = referenced.get(hash);
          if (!list) referenced.set(hash, [ws]);
          else if (!list.includes(ws)) list.push(ws);
        }
        if (clock() - sliceStart >= SCAN_SLICE_MS) {
          await pause();
          sliceStart = clock();
        }
      }
      const at = now();
      const stored = storedBlobs();
      const prevSeen = readSeen(getMeta(conn, SEEN_KEY));
      const prevMarks = readMarks(getMeta(conn, MARKS_KEY));
      const onServer = readOnServer(getMeta(conn, ON_SERVER_KEY));
      const seen: Record<string, string[]> = {};
      const marks: Record<string, BlobMark> = {};
      const toCheck: { hash: string; ws: string[] }[] = [];
      for (const [hash, ws] of referenced) if (stored.has(hash)) seen[hash] = ws;
      for (const hash of stored.keys()) {
        if (referenced.has(hash)) continue;
        let mark = prevMarks.get(hash);
        if (!mark) {
          mark = { since: at };
          const before = prevSeen.get(hash);
          if (before && before.length > 0) mark.ws = before;
        }
        // The server was seen to take it: no need to ask again.
        const uploadedAt = onServer.get(hash);
        if (mark.server === undefined && uploadedAt !== undefined) mark.server = uploadedAt;
        marks[hash] = mark;
        if (mark.server === undefined) toCheck.push({ hash, ws: mark.ws ?? [] });
      }
      writeTransaction(conn, () => {
        setMeta(conn, SEEN_KEY, seen);
        setMeta(conn, MARKS_KEY, marks);
        setMeta(conn, LAST_RUN_KEY, at);
      });
      lastScanAt = at;
      return { status: "ok", toCheck };
    } catch {
      return { status: "failed" };
    }
  }

  function protectedHashes(): Set<string> {
    const keep = new Set<string>();
    for (const { value } of listMeta(conn, "blob.pending:")) for (const h of stringList(value) ?? []) keep.add(h);
    for (const { value } of listMeta(conn, "blob.failed:")) if (isObject(value)) for (const h of Object.keys(value)) keep.add(h);
    return keep;
  }

  return {
    /** Marks the stored files no document refers to; one scan at a time. */
    scan(): Promise<ScanResult> {
      running ??= runScan().finally(() => {
        running = null;
      });
      return running;
    },

    sweep(request: SweepRequest): SweepResult {
      const at = now();
      if (lastScanAt === null || running || at - lastScanAt >= SCAN_FRESH_MS) return { status: "stale" };
      const confirmed = Array.isArray(request?.confirmed) ? request.confirmed : [];
      const freeNow = request?.freeNow === true;
      const marks = readMarks(getMeta(conn, MARKS_KEY));
      for (const hash of confirmed) {
        const mark = marks.get(hash);
        if (mark && mark.server === undefined) mark.server = at;
      }
      try {
        while (touched && touched.size > 0) {
          const names = [...touched];
          touched.clear();
          for (const name of names) for (const hash of referencesOf(name)) marks.delete(hash);
        }
      } catch {
        // A changed document that cannot be read: nothing is deleted until a
        // new scan has read everything.
        lastScanAt = null;
        return { status: "stale" };
      }
      const keep = protectedHashes();
      const stored = storedBlobs();
      const doomed: string[] = [];
      let freedBytes = 0;
      for (const [hash, mark] of marks) {
        const size = stored.get(hash);
        if (size === undefined) {
          marks.delete(hash);
          continue;
        }
        if (keep.has(hash)) continue;
        const age = at - mark.since;
        const onServer = mark.server !== undefined;
        if (age >= UNREFERENCED_GRACE_MS || (onServer && (age >= ON_SERVER_GRACE_MS || freeNow))) {
          doomed.push(hash);
          marks.delete(hash);
          freedBytes += size;
        }
      }
      const onServer = readOnServer(getMeta(conn, ON_SERVER_KEY));
      const hintsBefore = onServer.size;
      const gone = new Set(doomed);
      for (const hash of [...onServer.keys()]) if (!stored.has(hash) || gone.has(hash)) onServer.delete(hash);
      writeTransaction(conn, () => {
        for (const hash of doomed) conn.run("DELETE FROM blob WHERE hash = ?", [hash]);
        setMeta(conn, MARKS_KEY, Object.fromEntries(marks));
        if (onServer.size !== hintsBefore) setMeta(conn, ON_SERVER_KEY, Object.fromEntries(onServer));
      });
      touched?.clear();
      return { status: "ok", deleted: doomed.length, freedBytes };
    },

    stats(): BlobStats {
      const stored = storedBlobs();
      const marks = readMarks(getMeta(conn, MARKS_KEY));
      let bytes = 0;
      for (const size of stored.values()) bytes += size;
      let unused = 0;
      let unusedBytes = 0;
      let nextDeleteAt: number | null = null;
      for (const [hash, mark] of marks) {
        const size = stored.get(hash);
        if (size === undefined) continue;
        unused++;
        unusedBytes += size;
        const due = mark.since + (mark.server !== undefined ? ON_SERVER_GRACE_MS : UNREFERENCED_GRACE_MS);
        if (nextDeleteAt === null || due < nextDeleteAt) nextDeleteAt = due;
      }
      return { count: stored.size, bytes, unused, unusedBytes, nextDeleteAt };
    },

    /** A document was appended to or compacted. */
    touch(name: string): void {
      touched?.add(name);
    },

    /** The server took these files (or had them): their marks are confirmed now, later marks from the start. */
    noteOnServer(hashes: unknown): void {
      const list = Array.isArray(hashes) ? hashes.filter((h): h is string => typeof h === "string" && HASH.test(h)) : [];
      if (list.length === 0) return;
      const at = now();
      const onServer = readOnServer(getMeta(conn, ON_SERVER_KEY));
      const marks = readMarks(getMeta(conn, MARKS_KEY));
      let marked = false;
      for (const hash of list) {
        if (!onServer.has(hash)) onServer.set(hash, at);
        const mark = marks.get(hash);
        if (mark && mark.server === undefined) (mark.server = at), (marked = true);
      }
      writeTransaction(conn, () => {
        setMeta(conn, ON_SERVER_KEY, Object.fromEntries(onServer));
        if (marked) setMeta(conn, MARKS_KEY, Object.fromEntries(marks));
      });
    },

    /** A file was stored (again): it is not unused any more. */
    clearMark(hash: string): void {
      const marks = getMeta(conn, MARKS_KEY);
      if (!isObject(marks) || !(hash in marks)) return;
      const next = { ...marks };
      delete next[hash];
      setMeta(conn, MARKS_KEY, next);
    },
  };
}

export type BlobCollector = ReturnType<typeof createBlobCollector>;
