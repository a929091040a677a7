// Downloading the current workspace's backup: export, ask when the files are
// too large, save through the platform and remember when it happened.

import { formatFileSize } from "@/app/format/file-size";
import { backupFileName, BACKUP_FILE_LIMIT } from "@/store/backup-format";
import type { ExportResult, FilesMode } from "@/store/backup-export";
import type { Store } from "@/store/store-api";

export const LAST_BACKUP_PREFIX = "last_backup:";

export interface TooLargeQuestion {
  title: string;
  text: string;
  detail: string;
  choices: { mode: Exclude<FilesMode, "auto">; label: string; primary: boolean }[];
}

export interface DownloadBackupDeps {
  store: Pick<Store, "exportBackup" | "getMeta" | "setMeta">;
  workspace: { id: string; name: string; server?: boolean };
  /** Asks the too-large question; null cancels. */
  ask(question: TooLargeQuestion): Promise<"partial" | "full" | null>;
  /** Saves the file; false when the user cancelled the save dialog. */
  save(name: string, blob: Blob): Promise<boolean>;
  notify(kind: "success" | "error", text: string): void;
  now?: () => Date;
}

export function tooLargeQuestion(
  result: Extract<ExportResult, { kind: "too-large" }>,
  synced: boolean,
): TooLargeQuestion {
  return {
    title: "This backup is too large to build in one go",
    text: `The files in this workspace total ${formatFileSize(result.totalBytes)}. A backup can hold up to ${formatFileSize(BACKUP_FILE_LIMIT)} for now.`,
    detail: synced
      ? `An incomplete backup has your notes, the ${result.keepCount} files not on the server yet (${formatFileSize(result.keepBytes)}), and as many others as fit. The rest stay on the server.`
      : "These files exist only on this device. An incomplete backup leaves some of them out.",
    choices: [
      { mode: "partial", label: "Download incomplete backup", primary: synced },
      { mode: "full", label: "Try the full backup", primary: !synced },
    ],
  };
}

/** Files of a synced workspace that are not on the server yet. */
async function unsyncedFiles(store: DownloadBackupDeps["store"], id: string): Promise<string[]> {
  const pending = await store.getMeta<unknown>(`blob.pending:${id}`);
  const failed = await store.getMeta<unknown>(`blob.failed:${id}`);
  const keep = Array.isArray(pending) ? pending.filter((h): h is string => typeof h === "string") : [];
  if (failed && typeof failed === "object" && !Array.isArray(failed)) keep.push(...Object.keys(failed));
  return keep;
}

let running = false;

/** Runs the download action; a second call while one runs does nothing. */
export async function downloadBackup(deps: DownloadBackupDeps): Promise<void> {
  if (running) return;
  running = true;
  try {
    const { store, workspace } = deps;
    const synced = workspace.server === true;
    const keep = synced ? await unsyncedFiles(store, workspace.id) : [];
    let result = (await store.exportBackup(workspace.id, { files: { mode: "auto", keep } })) as ExportResult;
    if (result.kind === "too-large") {
      const mode = await deps.ask(tooLargeQuestion(result, synced));
      if (mode === null) return;
      result = (await store.exportBackup(workspace.id, { files: { mode, keep } })) as ExportResult;
      if (result.kind !== "backup") throw new Error("The backup is too large to build.");
    }
    const now = deps.now?.() ?? new Date();
    const left = result.omitted.count;
    // A cancelled save dialog is not a backup: record nothing, claim nothing.
    if (!(await deps.save(backupFileName(workspace.name, now, left > 0), result.blob))) return;
    try {
      await store.setMeta(LAST_BACKUP_PREFIX + workspace.id, now.getTime());
    } catch {
      // Only a reminder; the backup itself is saved.
    }
    deps.notify("success", left > 0 ? `Incomplete backup downloaded: ${left} files left out` : "Backup downloaded");
  } catch (error) {
    deps.notify("error", `Could not build the backup: ${error instanceof Error ? error.message : String(error)}`);
  } finally {
    running = false;
  }
}
