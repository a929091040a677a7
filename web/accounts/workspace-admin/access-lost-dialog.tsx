// The dialog a removed member sees: their copy is read-only; keep a backup,
// remove it from the device, or decide later.
import { useEffect, useState } from "react";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { ACCESS_LOST_REOPEN_EVENT } from "@/app/shell/banners";
import { requestBackupDownload } from "@/app/palette/backup-command";
import { readSettings } from "@/content/index-doc";
import { removedByUser } from "@/store/local-data";
import { REMOVE_FAILED, useRemoveHere } from "@/accounts/workspace-admin/remove-here";

/** Whether the workspace is on its way out because the user chose so (leave, delete, remove, sign-out removing it). */
export function goingAway(workspaceId: string, accountId: string | undefined): boolean {
  return removedByUser.hasWorkspace(workspaceId) || (accountId !== undefined && removedByUser.hasAccount(accountId));
}

export function AccessLostDialog() {
  const { workspaceId, info, access, indexDoc } = useWorkspace();
  const removeHere = useRemoveHere();
  const [dismissed, setDismissed] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    const reopen = () => setDismissed(false);
    window.addEventListener(ACCESS_LOST_REOPEN_EVENT, reopen);
    return () => window.removeEventListener(ACCESS_LOST_REOPEN_EVENT, reopen);
  }, []);
  const open = access.reason === "removed" && !dismissed && !goingAway(workspaceId, info.accountId);
  if (!open) return null;
  const name = readSettings(indexDoc).name || info.name;
  const remove = async () => {
    setBusy(true);
    try {
      await removeHere(workspaceId);
    } catch {
      toast.error(REMOVE_FAILED);
      setBusy(false);
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && !busy && setDismissed(true)}>
      <DialogContent className="max-w-lg" data-testid="access-lost-dialog">
        <DialogHeader>
          <DialogTitle>{`You no longer have access to ${name}.`}</DialogTitle>
          <DialogDescription>
            Your copy on this device is read-only now. Download a copy of its pages if you want to keep them, then remove it from this device.
            Nothing is deleted until you choose.
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="ghost" disabled={busy} onClick={() => setDismissed(true)}>
            Not now
          </Button>
          <Button variant="secondary" disabled={busy} onClick={requestBackupDownload}>
            Download a copy
          </Button>
          <Button variant="destructive" disabled={busy} onClick={() => void remove()}>
            {busy ? "Removing…" : "Remove from this device"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
