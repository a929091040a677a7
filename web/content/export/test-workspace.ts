// A small workspace held in memory for export and import tests: an index,
// page bodies written from Markdown, databases and stored files.
import * as Y from "yjs";
import { createNode, setWorkspaceSettings, type CreateNodeInput } from "@/content/index-doc";
import { markdownToDoc } from "@/content/markdown";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { dbDocName, indexDocName, pageDocName } from "@/content/names";
import { addProperty, addRow, createDatabaseDocument, deleteProperty, type AddPropertyInput, type RowContext } from "@/databases";
import { hexOf, sha256Fallback } from "@/store/blob-hash";
import type { ExportSource } from "./export-markdown";

export class TestWorkspace {
  readonly id = "ws1";
  readonly index = new Y.Doc();
  readonly docs = new Map<string, Uint8Array>();
  readonly blobs = new Map<string, { bytes: Uint8Array; mime: string }>();
  private readonly dbDocs = new Map<string, Y.Doc>();

  constructor(name = "Test space") {
    setWorkspaceSettings(this.index, { name });
  }

  node(input: CreateNodeInput & { body?: string }): string {
    const { body, ...rest } = input;
    const id = createNode(this.index, { userId: "u1", ...rest }).id;
    if (body !== undefined) this.body(id, body);
    return id;
  }

  body(id: string, markdown: string): void {
    this.docs.set(pageDocName(this.id, id), Y.encodeStateAsUpdate(treeToYDoc(markdownToDoc(markdown))));
  }

  /** Stores a file; "png" and "pdf" give bytes that start as those formats do. */
  blob(text: string, mime: string): string {
    const head = mime === "image/png" ? [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] : [];
    const bytes = new Uint8Array([...head, ...new TextEncoder().encode(text)]);
    const hash = hexOf(sha256Fallback(bytes));
    this.blobs.set(hash, { bytes, mime });
    return hash;
  }

  database(title: string, props: AddPropertyInput[], parentId: string | null = null) {
    const dbId = this.node({ kind: "database", title, parentId });
    const db = new Y.Doc();
    const ids = createDatabaseDocument(db, "u1", "table")!;
    deleteProperty(db, ids.secondId);
    this.dbDocs.set(dbId, db);
    const propIds = [ids.titleId, ...props.map((p) => addProperty(db, p))];
    const ctx: RowContext = { index: this.index, db, dbId, userId: "u1", localNumbering: true };
    const row = (title: string, cells: Record<number, unknown> = {}) =>
      addRow(ctx, { title, cells: Object.fromEntries(Object.entries(cells).map(([i, v]) => [propIds[Number(i)], v])) });
    return { dbId, db, propIds, row };
  }

  source(): ExportSource {
    return {
      loadDoc: async (name) => {
        if (name === indexDocName(this.id)) return Y.encodeStateAsUpdate(this.index);
        const db = [...this.dbDocs].find(([id]) => dbDocName(this.id, id) === name)?.[1];
        if (db) return Y.encodeStateAsUpdate(db);
        return this.docs.get(name) ?? null;
      },
      blobInfo: async (hash) => {
        const b = this.blobs.get(hash);
        return b ? { mime: b.mime, size: b.bytes.byteLength } : null;
      },
      readBlob: async (hash) => this.blobs.get(hash) ?? null,
    };
  }
}
