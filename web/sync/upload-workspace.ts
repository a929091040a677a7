// Turning a local workspace into a server workspace of the signed-in account:
// created on the server, its user documents and people re-keyed from the
// device's local user to the account, listed as a server workspace, and its
// files queued for upload. Or, when the server already has its id, the same
// as a copy under a new id.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { nodesMap } from "@/content/index-doc/maps";
import { indexDocName, tryParseDocName, userDocName, workspacePrefix } from "@/content/names";
import { adoptedUserState } from "@/content/user-doc-adopt";
import { remapPerson } from "@/databases/create";
import { removeWorkspacesFromDevice } from "@/store/local-data";
import type { Store } from "@/store/store-api";
import type { ExportResult } from "@/store/backup-export";
import type { WorkspaceRegistry } from "@/app/workspace-registry";
import type { ServerWorkspace } from "@/accounts/server-workspaces";
import { WorkspaceRequestError } from "@/accounts/server";

export interface UploadResult {
  workspaceId: string;
  name: string;
  /** The workspace went up as a copy under a new id. */
  copied: boolean;
}

export type UploadStore = Store;

export interface UploadDeps {
  store: UploadStore;
  registry: Pick<WorkspaceRegistry, "ensureLocalUser" | "listWorkspaces" | "addWorkspace" | "setServer" | "setAccess" | "removeWorkspaces">;
  /** The signed-in account. */
  accountId: string;
  /** POST /api/v1/workspaces; throws `WorkspaceRequestError`. */
  createOnServer(id: string, name: string): Promise<void>;
  /** The account's workspaces as the server lists them. */
  listServerWorkspaces(): Promise<ServerWorkspace[]>;
  /** Puts every file the workspace's documents refer to into the upload queue. */
  queueFiles(workspaceId: string): Promise<void>;
  /** Lands the open views' unsaved edits before the documents are read. */
  flush?(): Promise<void>;
}

/** The server has a workspace with this id that is not this account's own unfinished upload. */
export class UploadConflictError extends Error {
  override readonly name = "UploadConflictError";
  constructor() {
    super("This workspace can't be uploaded with its current id.");
  }
}

/**
 * Stores the account's user document made from the local ones: nothing when
 * the account already has one; the only one, or the one with most history,
 * otherwise. Running it again changes nothing.
 */
export async function rekeyUserDocs(store: UploadStore, workspaceId: string, accountId: string): Promise<void> {
  const users: { userId: string; state: Uint8Array }[] = [];
  for (const name of await store.listDocs(workspacePrefix(workspaceId))) {
    const parts = tryParseDocName(name);
    if (parts?.kind !== "user") continue;
    const state = await store.loadDoc(name);
    if (state) users.push({ userId: parts.userId, state });
  }
  const state = adoptedUserState(users, accountId);
  if (state) await store.appendUpdates(userDocName(workspaceId, accountId), [state]);
}

/** Applies `change` to the stored document and appends what it wrote; false when nothing changed. */
async function changeStored(store: UploadStore, name: string, change: (doc: Y.Doc) => void): Promise<boolean> {
  const state = await store.loadDoc(name);
  if (!state) return false;
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    const before = Y.encodeStateVector(doc);
    change(doc);
    const diff = Y.encodeStateAsUpdate(doc, before);
    // An empty update is two zero bytes.
    if (diff.length <= 2) return false;
    await store.appendUpdates(name, [diff]);
    return true;
  } finally {
    doc.destroy();
  }
}

/** Every node the local user created, and every row field and person cell naming them, name the account instead. */
export async function rekeyPeople(store: UploadStore, workspaceId: string, localId: string, accountId: string): Promise<void> {
  if (localId === accountId) return;
  await changeStored(store, indexDocName(workspaceId), (doc) => {
    doc.transact(() => {
      nodesMap(doc).forEach((node) => {
        if (node instanceof Y.Map && node.get("createdBy") === localId) node.set("createdBy", accountId);
      });
    }, LOCAL);
  });
  for (const name of await store.listDocs(workspacePrefix(workspaceId))) {
    if (tryParseDocName(name)?.kind !== "db") continue;
    await changeStored(store, name, (doc) => void remapPerson(doc, localId, accountId));
  }
}

/** Creates the workspace on the server; a 409 for a workspace the server lists as this account's own is the same upload, resumed. */
async function createOrResume(deps: UploadDeps, id: string, name: string): Promise<void> {
  try {
    await deps.createOnServer(id, name);
  } catch (err) {
    if (!(err instanceof WorkspaceRequestError) || err.status !== 409) throw err;
    const listed = await deps.listServerWorkspaces();
    if (!listed.some((w) => w.id === id && w.role === "owner")) throw new UploadConflictError();
  }
}

async function markServer(deps: UploadDeps, id: string): Promise<void> {
  await deps.registry.setServer(id, { accountId: deps.accountId });
  await deps.registry.setAccess(id, { role: "owner" });
}

/** Uploads a local workspace under its own id. Throws `UploadConflictError` when the id is taken. */
export async function uploadWorkspace(deps: UploadDeps, workspace: { id: string; name: string }): Promise<UploadResult> {
  const local = await deps.registry.ensureLocalUser();
  await deps.flush?.();
  await createOrResume(deps, workspace.id, workspace.name);
  await rekeyUserDocs(deps.store, workspace.id, deps.accountId);
  await rekeyPeople(deps.store, workspace.id, local.id, deps.accountId);
  await markServer(deps, workspace.id);
  await deps.queueFiles(workspace.id);
  return { workspaceId: workspace.id, name: workspace.name, copied: false };
}

/**
 * Uploads a copy of a local workspace under a new id: a full backup imported
 * as a copy for the account. The copy joins the device's list only once the
 * server created it; a copy that fails is removed from the device again, so
 * no half workspace stays behind. The original stays local.
 */
export async function uploadWorkspaceCopy(deps: UploadDeps, workspace: { id: string; name: string }): Promise<UploadResult> {
  const local = await deps.registry.ensureLocalUser();
  await deps.flush?.();
  const exported = (await deps.store.exportBackup(workspace.id, { files: { mode: "full" } })) as ExportResult;
  if (exported.kind !== "backup") throw new Error("Couldn't copy this workspace.");
  const copy = await deps.store.importBackup(exported.blob, { mode: "copy", localUserId: deps.accountId });
  try {
    await rekeyPeople(deps.store, copy.workspaceId, local.id, deps.accountId);
    await deps.createOnServer(copy.workspaceId, copy.name);
  } catch (err) {
    await removeWorkspacesFromDevice(deps.store, [copy.workspaceId], {
      removeFromRegistry: async (ids) => {
        await deps.registry.removeWorkspaces([...ids]);
        return (await deps.registry.listWorkspaces()).map((w) => w.id);
      },
    }).catch(() => {});
    throw err;
  }
  await deps.registry.addWorkspace({ id: copy.workspaceId, name: copy.name, server: true, accountId: deps.accountId, role: "owner" });
  await deps.queueFiles(copy.workspaceId);
  return { workspaceId: copy.workspaceId, name: copy.name, copied: true };
}

/** The text the upload dialog shows for a failed upload. */
export function uploadErrorText(err: unknown): string {
  if (err instanceof WorkspaceRequestError) {
    if (err.status === 0) return "Couldn't reach your server. Check your connection and try again.";
    if (err.status === 403 && err.code === "ACCOUNT_SUSPENDED") {
      const sent = (err.body as { error?: { message?: unknown } } | undefined)?.error?.message;
      return typeof sent === "string" && sent ? sent : "Your account is suspended.";
    }
    if (err.status === 401 || err.status === 403) return "Sign in again, then try once more.";
  }
  return err instanceof Error ? err.message : String(err);
}
