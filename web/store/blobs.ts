// Content-addressed files in the blob table, stored once under the SHA-256
// of their bytes.

import type { SqlConnection } from "@/store/connection";

export const LOCAL_FILE_LIMIT = 52428800;
export const SEALED_FILE_LIMIT = 52428864;
export const SEALED_MIME = "application/vnd.norvane.sealed";

export class BlobTooLargeError extends Error {
  constructor(size: number) {
    super(`File is too large (${(size / 1048576).toFixed(1)} MB). The limit is 50 MB.`);
    this.name = "BlobTooLargeError";
  }
}

const HASH = /^[0-9a-f]{64}$/;

function checkHash(hash: unknown): string {
  if (typeof hash !== "string" || !HASH.test(hash)) throw new Error("a file hash must be 64 lowercase hexadecimal characters");
  return hash;
}

/** Refuses bytes over the limit of their kind of file. */
export function checkBlobSize(mime: string, bytes: Uint8Array): void {
  const limit = mime === SEALED_MIME ? SEALED_FILE_LIMIT : LOCAL_FILE_LIMIT;
  if (bytes.length > limit) throw new BlobTooLargeError(bytes.length);
}

/** Files read ahead: only small ones, for this long, at most this many bytes together. */
export const AHEAD_FILE_BYTES = 1048576;
export const AHEAD_MS = 10000;
export const AHEAD_BYTES = 8388608;
const AHEAD_CHUNK = 16;

export function createBlobStore(conn: SqlConnection, now: () => number = Date.now) {
  // Files about to be read, read together. A file's row never changes under
  // its hash, so an entry stays right until the file is deleted.
  const ahead = new Map<string, { mime: string; data: Uint8Array; at: number }>();
  let aheadBytes = 0;
  const dropAhead = (hash: string) => {
    const entry = ahead.get(hash);
    if (!entry) return;
    ahead.delete(hash);
    aheadBytes -= entry.data.length;
  };
  return {
    /** Reads the small ones of these files in a few queries, for the reads that follow; returns how many were found. */
    readAhead(hashes: readonly string[]): number {
      if (!Array.isArray(hashes)) throw new Error("file hashes must be a list");
      const at = now();
      for (const [hash, entry] of ahead) if (at - entry.at > AHEAD_MS) dropAhead(hash);
      const wanted = [...new Set(hashes.map(checkHash))].filter((h) => !ahead.has(h));
      let found = 0;
      for (let i = 0; i < wanted.length; i += AHEAD_CHUNK) {
        const chunk = wanted.slice(i, i + AHEAD_CHUNK);
        const marks = chunk.map(() => "?").join(", ");
        const rows = conn.rows(`SELECT hash, mime, data FROM blob WHERE hash IN (${marks}) AND size <= ?`, [...chunk, AHEAD_FILE_BYTES]);
        for (const [hash, mime, data] of rows) {
          ahead.set(String(hash), { mime: String(mime), data: data as Uint8Array, at });
          aheadBytes += (data as Uint8Array).length;
          found++;
        }
      }
      for (const hash of ahead.keys()) {
        if (aheadBytes <= AHEAD_BYTES) break;
        dropAhead(hash);
      }
      return found;
    },
    /** Forgets every file read ahead (after files were deleted behind the store's back). */
    clearAhead(): void {
      ahead.clear();
      aheadBytes = 0;
    },
    putBlob(hash: string, mime: string, bytes: Uint8Array): void {
      checkHash(hash);
      if (typeof mime !== "string") throw new Error("a file type must be text");
      if (!(bytes instanceof Uint8Array)) throw new Error("file contents must be bytes");
      checkBlobSize(mime, bytes);
      conn.run("INSERT OR IGNORE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)", [
        hash,
        mime,
        bytes.length,
        bytes,
        now(),
      ]);
    },
    getBlob(hash: string): { mime: string; data: Uint8Array } | null {
      const entry = ahead.get(checkHash(hash));
      if (entry) {
        dropAhead(hash);
        if (now() - entry.at <= AHEAD_MS) return { mime: entry.mime, data: entry.data };
      }
      const found = conn.rows("SELECT mime, data FROM blob WHERE hash = ?", [hash]);
      return found.length === 0 ? null : { mime: String(found[0][0]), data: found[0][1] as Uint8Array };
    },
    blobInfo(hash: string): { mime: string; size: number } | null {
      const found = conn.rows("SELECT mime, size FROM blob WHERE hash = ?", [checkHash(hash)]);
      return found.length === 0 ? null : { mime: String(found[0][0]), size: Number(found[0][1]) };
    },
    hasBlob(hash: string): boolean {
      return conn.rows("SELECT 1 FROM blob WHERE hash = ?", [checkHash(hash)]).length > 0;
    },
    deleteBlob(hash: string): void {
      dropAhead(checkHash(hash));
      conn.run("DELETE FROM blob WHERE hash = ?", [hash]);
    },
  };
}
