// The restore dialog: what a chosen backup holds, whether it replaces the
// workspace with its id or comes in as a copy, and the typed confirmation
// before anything is replaced.

import { useState } from "react";
import { formatFileSize } from "@/app/format/file-size";
import { restoreFailureMessage } from "@/app/backup/restore-messages";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import type { BackupSummary } from "@/store/backup-format";

export const RESTORED_FLAG = "tarnlewicks:restored";

export interface RestoreDialogProps {
  file: Blob;
  summary: BackupSummary;
  /** The name of the workspace on this device with the backup's id, or null. */
  existingName: string | null;
  /**
   * Runs the restore (ensure the local user, import with the mode and its id,
   * add the workspace to the registry) and returns the restored workspace.
   */
  restore(file: Blob, mode: "replace" | "copy"): Promise<{ workspaceId: string; name: string }>;
  /** Called after a successful restore; the caller reloads or offers "Open". */
  onRestored(result: { workspaceId: string; name: string }): void;
  onClose(): void;
}

const dateFormat = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

export function RestoreDialog({ file, summary, existingName, restore, onRestored, onClose }: RestoreDialogProps) {
  const [confirming, setConfirming] = useState(false);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async (mode: "replace" | "copy") => {
    setBusy(true);
    setError(null);
    try {
      const result = await restore(file, mode);
      onClose();
      onRestored(result);
    } catch (e) {
      setError(restoreFailureMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const details: [string, string][] = [
    ["Workspace", summary.workspaceName],
    ["Created", dateFormat.format(new Date(summary.createdAt))],
    ["Pages", String(summary.pages)],
    ["Images and files", String(summary.blobs)],
    ["Size", formatFileSize(summary.bytes)],
  ];

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Restore backup</DialogTitle>
          <DialogDescription>
            {confirming && existingName !== null
              ? `Replacing deletes every page in “${existingName}” and puts the backup in its place. Type the workspace name to confirm.`
              : existingName !== null
                ? `A workspace named “${existingName}” with this backup's id is already on this device.`
                : "This backup will be added as a new workspace."}
          </DialogDescription>
        </DialogHeader>
        {confirming && existingName !== null ? (
          <Input aria-label="Workspace name" value={typed} onChange={(e) => setTyped(e.target.value)} autoFocus />
        ) : (
          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
            {details.map(([label, value]) => (
              <div key={label} className="contents">
                <dt className="text-muted-foreground">{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        )}
        {!confirming && summary.omitted.count > 0 && (
          <p className="text-sm text-muted-foreground">
            {`Incomplete backup: ${summary.omitted.count} files (${formatFileSize(summary.omitted.bytes)}) were left out`}
          </p>
        )}
        {error && (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        )}
        <DialogFooter>
          {existingName === null ? (
            <Button variant="primary" disabled={busy} onClick={() => void run("replace")}>
              Restore
            </Button>
          ) : confirming ? (
            <>
              <Button variant="secondary" disabled={busy} onClick={() => setConfirming(false)}>
                Back
              </Button>
              <Button
                variant="destructive"
                disabled={busy || typed.trim() !== existingName.trim()}
                onClick={() => void run("replace")}
              >
                Replace workspace
              </Button>
            </>
          ) : (
            <>
              <Button variant="secondary" disabled={busy} onClick={() => setConfirming(true)}>
                Replace
              </Button>
              <Button variant="primary" autoFocus disabled={busy} onClick={() => void run("copy")}>
                Import as copy
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
