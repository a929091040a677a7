// Restoring a chosen backup archive: read its summary, then import it with
// the chosen mode and list the workspace on this device.

import { backupSummary, type BackupSummary } from "@/store/backup-format";
import type { Store } from "@/store/store-api";
import type { WorkspaceRegistry } from "@/app/workspace-registry";

export const BACKUP_FILE_TYPES = ".nvbackup,.qvbackup";

export interface ChosenBackup {
  file: Blob;
  summary: BackupSummary;
  /** The name of the workspace on this device with the backup's id, or null. */
  existingName: string | null;
}

/** Reads the archive's manifest and finds the workspace it would replace. */
export async function readChosenBackup(file: Blob, registry: Pick<WorkspaceRegistry, "listWorkspaces">): Promise<ChosenBackup> {
  const summary = backupSummary(new Uint8Array(await file.arrayBuffer()));
  const existing = (await registry.listWorkspaces()).find((w) => w.id === summary.workspaceId);
  return { file, summary, existingName: existing ? existing.name : null };
}

export interface RestoreDeps {
  store: Pick<Store, "importBackup">;
  registry: Pick<WorkspaceRegistry, "ensureLocalUser" | "addWorkspace">;
  /**
   * Called before a restore that replaces this workspace: the open workspace's
   * queued writes must land before, and none after, the restored documents.
   */
  beforeReplace?: (workspaceId: string) => Promise<void>;
}

export async function restoreBackup(
  deps: RestoreDeps,
  chosen: ChosenBackup,
  mode: "replace" | "copy",
): Promise<{ workspaceId: string; name: string }> {
  const user = await deps.registry.ensureLocalUser();
  if (mode === "replace") await deps.beforeReplace?.(chosen.summary.workspaceId);
  const result = await deps.store.importBackup(chosen.file, { mode, localUserId: user.id });
  await deps.registry.addWorkspace({ id: result.workspaceId, name: result.name });
  return result;
}
