// Settings → General → "Danger zone" for a workspace only on this device:
// deleting it, after the user has typed its name.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { readSettings } from "@/content/index-doc";
import { removeFromDevice } from "@/store/use-remove-from-device";
import type { Store } from "@/store/store-api";
import { SettingsRow, SettingsSection } from "@/settings/layout";

/** The delete button is enabled only when the trimmed text is the (non-empty) name. */
export function nameConfirmed(typed: string, name: string): boolean {
  return name !== "" && typed.trim() === name;
}

function DeleteDialog({ open, onOpenChange, name }: { open: boolean; onOpenChange(open: boolean): void; name: string }) {
  const { workspaceId } = useWorkspace();
  const { ctx, registry } = useStore();
  const navigate = useNavigate();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!ctx || busy) return;
    setBusy(true);
    try {
      await removeFromDevice(
        {
          store: ctx.store as Store,
          navigateHome: () => void navigate({ to: "/", replace: true }),
          removeFromRegistry: async (ids) => {
            await registry.removeWorkspaces([...ids]);
            return (await registry.listWorkspaces()).map((w) => w.id);
          },
        },
        [workspaceId],
      );
      toast.success("Workspace deleted");
    } catch {
      toast.error("Couldn't delete this workspace.");
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !busy && onOpenChange(o)}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{`Delete ${name}?`}</DialogTitle>
          <DialogDescription>
            Every page and file is deleted from this device. It has never synced, so there is no other copy. This cannot be undone. Download a
            backup first if you might want it.
          </DialogDescription>
        </DialogHeader>
        <label className="grid gap-1.5 text-sm">
          {`Type “${name}” to confirm`}
          <Input autoFocus value={typed} onChange={(e) => setTyped(e.target.value)} disabled={busy} />
        </label>
        <DialogFooter>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={busy || !nameConfirmed(typed, name)} onClick={() => void confirm()}>
            {busy ? "Deleting…" : "Delete workspace"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function DangerZone() {
  const { info, indexDoc } = useWorkspace();
  const [open, setOpen] = useState(false);
  // A server workspace's owner actions come with the server's members and sync pages.
  if (info.server) return null;
  const name = readSettings(indexDoc).name || info.name;
  return (
    <SettingsSection title="Danger zone">
      <SettingsRow
        label="Delete workspace"
        description="Deletes every page and file on this device. It has never synced, so there is no other copy. This cannot be undone."
      >
        <Button variant="destructive" onClick={() => setOpen(true)}>
          Delete workspace
        </Button>
      </SettingsRow>
      {open ? <DeleteDialog open onOpenChange={setOpen} name={name} /> : null}
    </SettingsSection>
  );
}
