// The General page's parts for a workspace on the server: the link-preview
// switch and the owner's danger zone (transfer ownership, delete for everyone).
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { useSession } from "@/accounts/session";
import type { ServerWorkspace } from "@/accounts/server-workspaces";
import { readSettings } from "@/content/index-doc";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { SwitchRow } from "@/ai/settings/switch-row";
import { nameConfirmed } from "@/settings/delete-workspace";
import { deleteServerWorkspace, renameServerWorkspace, setLinkPreviews, transferOwnership, type Member } from "@/accounts/workspace-admin/requests";
import { serverWorkspacesKey, useMembers, useServerWorkspaces } from "@/accounts/workspace-admin/queries";
import { memberErrorText } from "@/accounts/workspace-admin/texts";
import { REMOVE_FAILED, useRemoveHere, whileGoingAway } from "@/accounts/workspace-admin/remove-here";
import { WorkspaceRequestError } from "@/accounts/server";

/** Sends a rename of a server workspace; failures are ignored (the index document keeps the name). */
export function renameOnServer(workspaceId: string, name: string): void {
  void renameServerWorkspace(workspaceId, name).catch(() => {});
}

export function LinkPreviewsRow() {
  const { workspaceId, info, access } = useWorkspace();
  const { session } = useSession();
  const server = useServerInfo();
  const userId = session?.user.id ?? null;
  const list = useServerWorkspaces(userId);
  const client = useQueryClient();
  if (!info.server || !access.canManage || server.data?.features?.linkPreviews !== true) return null;
  const on = list.data?.find((w) => w.id === workspaceId)?.linkPreviews === true;
  const key = serverWorkspacesKey(userId);
  const change = async (next: boolean) => {
    client.setQueryData<ServerWorkspace[]>(key, (old) => old?.map((w) => (w.id === workspaceId ? { ...w, linkPreviews: next } : w)));
    try {
      await setLinkPreviews(workspaceId, next);
    } catch {
      toast.error("Could not change link previews. Try again.");
    }
    await client.invalidateQueries({ queryKey: key });
  };
  return (
    <div className="px-4 py-1" data-testid="link-previews-row">
      <SwitchRow
        label="Link previews"
        description="When you turn a link into a card, your Norvane server fetches the page's title, description and image. Off: cards show only the address."
        checked={on}
        disabled={!list.data}
        onChange={(next) => void change(next)}
      />
    </div>
  );
}

const memberLabel = (m: Member) => m.name || m.email;

function TransferDialog({ name, onClose }: { name: string; onClose(): void }) {
  const { workspaceId, userId, refreshAccess } = useWorkspace();
  const members = useMembers(workspaceId);
  const [chosen, setChosen] = useState<Member | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const others = (members.data ?? []).filter((m) => m.userId !== userId && m.role !== "owner");
  const transfer = async () => {
    if (!chosen) return;
    setBusy(true);
    setError(null);
    try {
      await transferOwnership(workspaceId, chosen.userId);
      toast.success(`${memberLabel(chosen)} is now the owner`);
      onClose();
      await refreshAccess();
    } catch (err) {
      setError(memberErrorText(err));
      if (err instanceof WorkspaceRequestError && err.code === "OWNER_CHANGED") {
        setConfirming(false);
        void members.refetch();
        await refreshAccess();
      }
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="transfer-dialog">
        <DialogHeader>
          <DialogTitle>{`Transfer ownership of ${name}`}</DialogTitle>
          {confirming && chosen ? (
            <DialogDescription>{`${memberLabel(chosen)} will own this workspace and can delete it. You become an admin.`}</DialogDescription>
          ) : (
            <DialogDescription>Another member becomes the owner. You stay on as an admin.</DialogDescription>
          )}
        </DialogHeader>
        {confirming ? null : others.length === 0 ? (
          <p className="text-sm text-muted-foreground">{members.isPending ? "Loading…" : "No other member to hand it to"}</p>
        ) : (
          <div role="radiogroup" aria-label="New owner" className="grid gap-1">
            {others.map((m) => (
              <label key={m.userId} className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-accent">
                <input type="radio" name="new-owner" checked={chosen?.userId === m.userId} onChange={() => setChosen(m)} />
                <span>
                  {memberLabel(m)} <span className="text-muted-foreground">({m.email})</span>
                </span>
              </label>
            ))}
          </div>
        )}
        {error ? (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        ) : null}
        <DialogFooter>
          {confirming ? (
            <>
              <Button variant="secondary" disabled={busy} onClick={() => setConfirming(false)}>
                Back
              </Button>
              <Button variant="destructive" disabled={busy} onClick={() => void transfer()}>
                {busy ? "Transferring…" : "Transfer ownership"}
              </Button>
            </>
          ) : (
            <Button disabled={!chosen} onClick={() => setConfirming(true)}>
              Continue
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function DeleteServerDialog({ name, onClose }: { name: string; onClose(): void }) {
  const { workspaceId } = useWorkspace();
  const removeHere = useRemoveHere();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await whileGoingAway(workspaceId, () => deleteServerWorkspace(workspaceId, typed.trim()));
    } catch (err) {
      setError(memberErrorText(err));
      setBusy(false);
      return;
    }
    toast.success("Workspace deleted");
    await removeHere(workspaceId).catch(() => {
      toast.error(REMOVE_FAILED);
      setBusy(false);
    });
  };
  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="delete-server-dialog">
        <DialogHeader>
          <DialogTitle>{`Delete ${name}?`}</DialogTitle>
          <DialogDescription>
            Every page and file is deleted for everyone in this workspace, and their copies can no longer sync. This cannot be undone. Download a
            backup first if you might want it.
          </DialogDescription>
        </DialogHeader>
        <label className="grid gap-1.5 text-sm">
          {`Type “${name}” to confirm`}
          <Input autoFocus value={typed} onChange={(e) => setTyped(e.target.value)} disabled={busy} />
        </label>
        {error ? (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        ) : null}
        <DialogFooter>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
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

/** The danger zone of a server workspace: its owner's two actions, nothing for other members. */
export function ServerDangerZone() {
  const { info, indexDoc, access } = useWorkspace();
  const { session } = useSession();
  const [open, setOpen] = useState<"transfer" | "delete" | null>(null);
  if (info.role !== "owner" || !access.syncEnabled || !session) return null;
  const name = readSettings(indexDoc).name || info.name;
  return (
    <SettingsSection title="Danger zone">
      <SettingsRow label="Transfer ownership" description="Another member becomes the owner. You stay on as an admin.">
        <Button variant="secondary" onClick={() => setOpen("transfer")}>
          Transfer ownership
        </Button>
      </SettingsRow>
      <SettingsRow label="Delete workspace" description="Deletes every page and file for everyone. This cannot be undone.">
        <Button variant="destructive" onClick={() => setOpen("delete")}>
          Delete workspace
        </Button>
      </SettingsRow>
      {open === "transfer" ? <TransferDialog name={name} onClose={() => setOpen(null)} /> : null}
      {open === "delete" ? <DeleteServerDialog name={name} onClose={() => setOpen(null)} /> : null}
    </SettingsSection>
  );
}
