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

/** Files read together: only small ones, at most this many bytes in one reply. */
export const MANY_FILE_BYTES = 1048576;
export const MANY_BYTES = 8388608;
const MANY_CHUNK = 16;

export function createBlobStore(conn: SqlConnection, now: () => number = Date.now) {
  return {
    /**
     * The small ones of these files, read in a few queries (at most
     * MANY_BYTES together); a file not returned is too large, over that
     * total, or not stored, and is read on its own.
     */
    getMany(hashes: readonly string[]): { hash: string; mime: string; data: Uint8Array }[] {
      if (!Array.isArray(hashes)) throw new Error("file hashes must be a list");
      const wanted = [...new Set(hashes.map(checkHash))];
      const found: { hash: string; mime: string; data: Uint8Array }[] = [];
      let bytes = 0;
      for (let i = 0; i < wanted.length && bytes < MANY_BYTES; i += MANY_CHUNK) {
        const chunk = wanted.slice(i, i + MANY_CHUNK);
        const marks = chunk.map(() => "?").join(", ");
        const rows = conn.rows(`SELECT hash, mime, data FROM blob WHERE hash IN (${marks}) AND size <= ?`, [...chunk, MANY_FILE_BYTES]);
        for (const [hash, mime, data] of rows) {
          const d = data as Uint8Array;
          if (bytes + d.length > MANY_BYTES) continue;
          bytes += d.length;
          found.push({ hash: String(hash), mime: String(mime), data: d });
        }
      }
      return found;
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
      const found = conn.rows("SELECT mime, data FROM blob WHERE hash = ?", [checkHash(hash)]);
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
      conn.run("DELETE FROM blob WHERE hash = ?", [checkHash(hash)]);
    },
  };
}
