// What the user may do in the open workspace, and the guard that refuses
// local writes to a read-only one.
import * as Y from "yjs";
import { REMOTE_SYNC, REMOTE_TAB, REPAIR, STORAGE } from "@/content/origins";
import type { WorkspaceRecord } from "@/app/workspace-registry";

export type ReadOnlyReason = "signed-out" | "other-account" | "removed" | "viewer";

export interface WorkspaceAccess {
  readOnly: boolean;
  reason: ReadOnlyReason | null;
  syncEnabled: boolean;
  canManage: boolean;
}

export function workspaceAccess(
  info: WorkspaceRecord,
  signedOut: boolean,
  signedInUserId: string | null,
): WorkspaceAccess {
  const ro = (reason: ReadOnlyReason, syncEnabled = false): WorkspaceAccess => ({
    readOnly: true,
    reason,
    syncEnabled,
    canManage: false,
  });
  if (!info.server) return { readOnly: false, reason: null, syncEnabled: false, canManage: false };
  if (signedOut) return ro("signed-out");
  if (signedInUserId && signedInUserId !== info.accountId) return ro("other-account");
  if (info.removed) return ro("removed");
  if (info.role === "viewer") return ro("viewer", true);
  return { readOnly: false, reason: null, syncEnabled: true, canManage: info.role === "owner" || info.role === "admin" };
}

export function readOnlyText(reason: ReadOnlyReason): string {
  if (reason === "viewer") return "You can view this workspace";
  if (reason === "removed") return "You no longer have access to this workspace";
  return "Sign in again to edit";
}

/** Props that disable a control for a read-only workspace. */
export function disabledFor(reason: ReadOnlyReason | null): { disabled?: true; title?: string } {
  return reason ? { disabled: true, title: readOnlyText(reason) } : {};
}

export class ReadOnlyWorkspaceError extends Error {
  override readonly name = "ReadOnlyWorkspaceError";
  constructor() {
    super("This workspace is read-only until you sign in again");
  }
}

const ALLOWED = new Set<unknown>([REPAIR, STORAGE, REMOTE_TAB, REMOTE_SYNC]);

/**
 * Refuses every transaction on `doc` whose origin is not a repair, a load or
 * a remote change: the write throws `ReadOnlyWorkspaceError` before anything
 * changes. Returns the function that removes the guard.
 */
export function guardReadOnly(doc: Y.Doc, isProvider: (origin: unknown) => boolean = () => false): () => void {
  // Yjs has no public way to abort a transaction: the guard takes it back
  // out of the document's private transaction fields, whose shape its tests
  // pin. Without them it refuses to start rather than guard nothing.
  const internals = doc as unknown as { _transaction: Y.Transaction | null; _transactionCleanups: Y.Transaction[] };
  if (!("_transaction" in internals) || !Array.isArray(internals._transactionCleanups)) {
    throw new Error("The read-only guard does not support this version of Yjs");
  }
  const check = (tr: Y.Transaction) => {
    if (ALLOWED.has(tr.origin) || isProvider(tr.origin)) return;
    // The transaction has not run yet: take it back out, so the document
    // stays as it was, then refuse.
    internals._transaction = null;
    const at = internals._transactionCleanups.indexOf(tr);
    if (at >= 0) internals._transactionCleanups.splice(at, 1);
    throw new ReadOnlyWorkspaceError();
  };
  doc.on("beforeTransaction", check);
  return () => doc.off("beforeTransaction", check);
}
