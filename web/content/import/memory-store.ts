// Documents and files held in memory for import tests: written by import,
// read back as an export source.
import * as Y from "yjs";
import type { ExportSource } from "@/content/export/export-markdown";
import { hexOf, sha256Fallback } from "@/store/blob-hash";
import type { ImportStore } from "./execute";

/** Documents and files held in memory, written by import and read by export. */
export class MemoryStore implements ImportStore {
  readonly docs = new Map<string, Uint8Array[]>();
  readonly blobs = new Map<string, { bytes: Uint8Array; mime: string }>();
  async appendUpdates(name: string, updates: readonly Uint8Array[]) {
    this.docs.set(name, [...(this.docs.get(name) ?? []), ...updates]);
  }
  async putBlob(file: Blob) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const hash = hexOf(sha256Fallback(bytes));
    this.blobs.set(hash, { bytes, mime: file.type });
    return { hash, mime: file.type, size: bytes.byteLength };
  }
  source(): ExportSource {
    return {
      loadDoc: async (name) => {
        const parts = this.docs.get(name);
        return parts ? Y.mergeUpdates(parts) : null;
      },
      blobInfo: async (hash) => {
        const b = this.blobs.get(hash);
        return b ? { mime: b.mime, size: b.bytes.byteLength } : null;
      },
      readBlob: async (hash) => this.blobs.get(hash) ?? null,
    };
  }
}
