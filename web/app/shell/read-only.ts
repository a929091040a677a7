// A read-only workspace keeps its editing actions visible and refuses them
// with one notice.
import { toast } from "@/app/kit/toaster";
import { ReadOnlyWorkspaceError, type WorkspaceAccess } from "@/app/workspace-access";

export const READ_ONLY_NOTICE_ID = "read-only";

/** Shows the refusal; a repeated refusal replaces the notice instead of stacking. */
export function showReadOnlyNotice(): void {
  toast.error(new ReadOnlyWorkspaceError().message, { id: READ_ONLY_NOTICE_ID });
}

/**
 * Runs an editing action unless the workspace is read-only; a write the guard
 * refuses is reported the same way. Returns the action's result, or undefined
 * when it was refused.
 */
export function runEdit<T>(access: Pick<WorkspaceAccess, "readOnly">, action: () => T): T | undefined {
  if (access.readOnly) {
    showReadOnlyNotice();
    return undefined;
  }
  try {
    return action();
  } catch (err) {
    if (err instanceof ReadOnlyWorkspaceError) {
      showReadOnlyNotice();
      return undefined;
    }
    throw err;
  }
}

/** Shows an editing failure as a short notice: the refusal, or the error's own message. */
export function showEditError(err: unknown): void {
  if (err instanceof ReadOnlyWorkspaceError) showReadOnlyNotice();
  else toast.error(err instanceof Error && err.message ? err.message : String(err));
}

/** Runs an editing action; false when the read-only workspace refused it (the notice is shown). */
export function attemptEdit(access: Pick<WorkspaceAccess, "readOnly">, action: () => void): boolean {
  let ran = false;
  runEdit(access, () => {
    action();
    ran = true;
  });
  return ran;
}
