// Restoring a backup archive in the database worker: the archive is read and
// checked in full, the restore is planned (over the original workspace or as
// a copy under a new id), and only then is everything written in one
// transaction, so a refused or failing restore leaves the store as it was.

import * as Y from "yjs";
import { newId } from "@/content/ids";
import { adoptedUserState } from "@/content/user-doc-adopt";
import { docName, userDocName, workspacePrefix, type DocNameParts } from "@/content/names";
import type { SqlConnection } from "@/store/connection";
import type { DocStorage } from "@/store/docs";
import { createBlobStore } from "@/store/blobs";
import { writeTransaction } from "@/store/write-tx";
import { BackupError, readBackup, type ReadBackup } from "@/store/backup-format";

export type RestoreMode = "replace" | "copy";

export interface ImportOptions {
  mode?: RestoreMode;
  localUserId?: string;
}

export interface ImportDeps {
  conn: SqlConnection;
  docs: DocStorage;
  now?: () => number;
  /** Told of each restored document (the blob collector rescans it). */
  docWritten?: (name: string) => void;
  /** Told of each stored file. */
  blobStored?: (hash: string) => void;
  /** Told once the transaction has committed (the search index rebuilds). */
  restored?: (workspaceId: string) => void;
}

export interface RestorePlan {
  workspaceId: string;
  name: string;
  replace: boolean;
  docs: { name: string; state: Uint8Array }[];
  blobs: ReadBackup["blobs"];
}

type Doc = { name: string; parts: DocNameParts; state: Uint8Array };

/** Gives the local user a user document when the backup has none for them. */
function adoptUser(docs: Doc[], workspaceId: string, localUserId: string): Doc[] {
  const users = docs.filter((d) => d.parts.kind === "user");
  const state = adoptedUserState(
    users.map((d) => ({ userId: d.parts.kind === "user" ? d.parts.userId : "", state: d.state })),
    localUserId,
  );
  if (!state) return docs;
  const parts: DocNameParts = { kind: "user", workspaceId, userId: localUserId };
  const name = userDocName(workspaceId, localUserId);
  if (users.length === 1) return docs.map((d) => (d === users[0] ? { name, parts, state } : d));
  return [...docs, { name, parts, state }];
}

function renamed(parts: DocNameParts, workspaceId: string): DocNameParts {
  return { ...parts, workspaceId } as DocNameParts;
}

function withIndexName(state: Uint8Array, name: string): Uint8Array {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    doc.getMap("settings").set("name", name);
    return Y.encodeStateAsUpdate(doc);
  } finally {
    doc.destroy();
  }
}

function sealedMessage(n: number): string {
  return `This backup has ${n} encrypted ${n === 1 ? "page" : "pages"}. Restore it over the original workspace, or decrypt them before backing up.`;
}

/** What a checked archive restores to, in the chosen mode. */
export function planRestore(backup: ReadBackup, options: ImportOptions = {}, makeId: () => string = newId): RestorePlan {
  const mode = options.mode ?? "replace";
  if (mode !== "replace" && mode !== "copy") throw new Error(`Unknown restore mode: ${String(mode)}`);
  const source = backup.manifest.workspace;
  let docs: Doc[] = backup.docs;
  let workspaceId = source.id;
  let name = source.name;
  if (mode === "copy") {
    const sealed = docs.filter((d) => d.parts.kind === "epage" || d.parts.kind === "edb").length;
    if (sealed > 0) throw new BackupError("sealed", sealedMessage(sealed));
    workspaceId = makeId();
    name = `${source.name} (restored)`;
    docs = docs.map((d) => {
      const parts = renamed(d.parts, workspaceId);
      const state = parts.kind === "index" ? withIndexName(d.state, name) : d.state;
      return { name: docName(parts), parts, state };
    });
  }
  if (typeof options.localUserId === "string" && options.localUserId !== "") {
    docs = adoptUser(docs, workspaceId, options.localUserId);
  }
  return {
    workspaceId,
    name,
    replace: mode === "replace",
    docs: docs.map((d) => ({ name: d.name, state: d.state })),
    blobs: backup.blobs,
  };
}

const DELETE_WORKSPACE = [
  "DELETE FROM doc_snapshot WHERE substr(name, 1, length(?1)) = ?1",
  "DELETE FROM doc_update WHERE substr(name, 1, length(?1)) = ?1",
];
const DELETE_INDEXES = [
  "DELETE FROM search_fts WHERE workspace_id = ?",
  "DELETE FROM search_state WHERE workspace_id = ?",
  "DELETE FROM page_link WHERE workspace_id = ?",
];
const WRITE_DOC = "INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 0, ?)";

/** Writes a plan in one transaction: everything or nothing. */
export function writeRestore(deps: ImportDeps, plan: RestorePlan): void {
  const { conn } = deps;
  const now = (deps.now ?? Date.now)();
  const blobs = createBlobStore(conn, deps.now);
  const prefix = workspacePrefix(plan.workspaceId);
  const before = plan.replace ? deps.docs.listDocs(prefix) : [];
  writeTransaction(conn, () => {
    if (plan.replace) {
      for (const sql of DELETE_WORKSPACE) conn.run(sql, [prefix]);
      for (const sql of DELETE_INDEXES) conn.run(sql, [plan.workspaceId]);
    }
    for (const d of plan.docs) conn.run(WRITE_DOC, [d.name, d.state, now]);
    for (const b of plan.blobs) blobs.putBlob(b.hash, b.mime, b.bytes);
  });
  deps.docs.forget([...before, ...plan.docs.map((d) => d.name)]);
  const tell = (fn: () => void) => {
    try {
      fn();
    } catch {
      // The restore has committed; listeners catch up on their own.
    }
  };
  for (const d of plan.docs) tell(() => deps.docWritten?.(d.name));
  for (const b of plan.blobs) tell(() => deps.blobStored?.(b.hash));
  tell(() => deps.restored?.(plan.workspaceId));
}

async function bytesOf(file: Blob | ArrayBuffer | Uint8Array): Promise<Uint8Array> {
  if (file instanceof Uint8Array) return file;
  if (file instanceof ArrayBuffer) return new Uint8Array(file);
  if (file && typeof (file as Blob).arrayBuffer === "function") return new Uint8Array(await (file as Blob).arrayBuffer());
  throw new Error("A backup must be a file");
}

export async function importBackup(
  deps: ImportDeps,
  file: Blob | ArrayBuffer | Uint8Array,
  options: ImportOptions = {},
): Promise<{ workspaceId: string; name: string }> {
  const backup = await readBackup(await bytesOf(file));
  const plan = planRestore(backup, options);
  writeRestore(deps, plan);
  return { workspaceId: plan.workspaceId, name: plan.name };
}
