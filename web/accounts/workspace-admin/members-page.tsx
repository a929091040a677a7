// Settings → Members: who is in this workspace and with which role, pending
// invitations, and leaving.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { Badge } from "@/app/kit/badge";
import { Avatar, AvatarFallback, AvatarImage } from "@/app/kit/avatar";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/app/kit/select";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { useSession } from "@/accounts/session";
import { readSettings } from "@/content/index-doc";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { changeRole, removeMember, renewInvite, revokeInvite, type InviteRole, type Member, type Invitation } from "@/accounts/workspace-admin/requests";
import { useInvites, useMembers, useRefreshLists } from "@/accounts/workspace-admin/queries";
import { avatarLetter, expiryText, memberErrorText, OFFERED_ROLES, ROLE_LABELS } from "@/accounts/workspace-admin/texts";
import { InviteDialog, CopyLink } from "@/accounts/workspace-admin/invite-dialog";
import { REMOVE_FAILED, useRemoveHere, whileGoingAway } from "@/accounts/workspace-admin/remove-here";
import { KeyholderBadge, useLastKeyholderWarning, WaitingForKeysSection } from "@/e2ee/members-keys";
import { Input } from "@/app/kit/input";
import { nameConfirmed } from "@/settings/delete-workspace";

/** Remove and leave: a confirmation; when the workspace's last keys would go, its name must be typed first. */
function GoDialog(props: {
  title: string;
  text: string;
  confirmLabel: string;
  busyLabel: string;
  warning: string | null;
  workspaceName: string;
  onClose(): void;
  onConfirm(): Promise<void>;
}) {
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const blocked = props.warning !== null && !nameConfirmed(typed, props.workspaceName);
  return (
    <Dialog open onOpenChange={(o) => !o && !busy && props.onClose()}>
      <DialogContent className="max-w-md" data-testid="member-go-dialog">
        <DialogHeader>
          <DialogTitle>{props.title}</DialogTitle>
          <DialogDescription>{props.text}</DialogDescription>
        </DialogHeader>
        {props.warning ? (
          <>
            <p role="alert" className="text-sm text-destructive">
              {props.warning}
            </p>
            <label className="grid gap-1.5 text-sm">
              {`Type “${props.workspaceName}” to confirm`}
              <Input autoFocus value={typed} onChange={(e) => setTyped(e.target.value)} disabled={busy} />
            </label>
          </>
        ) : null}
        <DialogFooter>
          <Button variant="secondary" disabled={busy} onClick={props.onClose}>
            Cancel
          </Button>
          <Button
            variant="destructive"
            disabled={busy || blocked}
            onClick={async () => {
              setBusy(true);
              try {
                await props.onConfirm();
              } finally {
                setBusy(false);
                props.onClose();
              }
            }}
          >
            {busy ? props.busyLabel : props.confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

const displayName = (m: Member) => m.name || m.email;

function MemberRow({ member, me, manager, workspaceName }: { member: Member; me: boolean; manager: boolean; workspaceName: string }) {
  const { workspaceId } = useWorkspace();
  const refresh = useRefreshLists(workspaceId);
  const [removing, setRemoving] = useState(false);
  const keyWarning = useLastKeyholderWarning(member.userId);
  const editable = manager && !me && member.role !== "owner";
  const setRole = async (role: InviteRole) => {
    try {
      await changeRole(workspaceId, member.userId, role);
      toast.success(`${displayName(member)} is now ${ROLE_LABELS[role].toLowerCase()}`);
    } catch (err) {
      toast.error(memberErrorText(err));
    }
    await refresh.members();
  };
  return (
    <div data-testid="member-row" data-email={member.email} className="flex flex-wrap items-center gap-3 px-4 py-3">
      <Avatar>
        {member.image ? <AvatarImage src={member.image} alt="" /> : null}
        <AvatarFallback>{avatarLetter(member.name, member.email)}</AvatarFallback>
      </Avatar>
      <div className="min-w-0 flex-1 basis-48">
        <div className="truncate text-sm font-medium">
          {displayName(member)}
          {me ? " (you)" : ""} <KeyholderBadge userId={member.userId} />
        </div>
        <div className="truncate text-[13px] text-muted-foreground">{member.email}</div>
      </div>
      {editable ? (
        <>
          <Select value={member.role} onValueChange={(v) => void setRole(v as InviteRole)}>
            <SelectTrigger aria-label={`Role of ${displayName(member)}`} className="w-32">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {OFFERED_ROLES.map((r) => (
                <SelectItem key={r} value={r}>
                  {ROLE_LABELS[r]}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <Button variant="ghost" size="sm" onClick={() => setRemoving(true)}>
            Remove
          </Button>
        </>
      ) : (
        <Badge data-testid="member-role">{ROLE_LABELS[member.role]}</Badge>
      )}
      {removing ? (
        <GoDialog
          onClose={() => setRemoving(false)}
          warning={keyWarning}
          workspaceName={workspaceName}
          title={`Remove ${displayName(member)}?`}
          text={`They lose access to ${workspaceName} right away. Pages they wrote stay.`}
          confirmLabel="Remove"
          busyLabel="Removing…"
          onConfirm={async () => {
            try {
              await removeMember(workspaceId, member.userId);
              toast.success(`${displayName(member)} was removed`);
            } catch (err) {
              toast.error(memberErrorText(err));
            }
            await refresh.members();
          }}
        />
      ) : null}
    </div>
  );
}

function InviteRow({ invite }: { invite: Invitation }) {
  const { workspaceId } = useWorkspace();
  const refresh = useRefreshLists(workspaceId);
  const [link, setLink] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (err) {
      toast.error(memberErrorText(err));
    } finally {
      setBusy(false);
      await refresh.invites();
    }
  };
  return (
    <div data-testid="invite-row" className="flex flex-wrap items-center gap-3 px-4 py-3">
      <div className="min-w-0 flex-1 basis-48">
        <div className="truncate text-sm font-medium">{invite.email}</div>
        <div className="text-[13px] text-muted-foreground">
          {`${ROLE_LABELS[invite.role] ?? invite.role} · ${expiryText(invite.expiresAt)} · invited by ${invite.inviterName}`}
        </div>
      </div>
      <Button
        variant="secondary"
        size="sm"
        disabled={busy}
        onClick={() =>
          void run(async () => {
            const renewed = await renewInvite(workspaceId, invite.id);
            setLink(renewed.link);
            if (renewed.emailed) toast.success(`Invite emailed to ${invite.email} again`);
          })
        }
      >
        Renew link
      </Button>
      <Button
        variant="ghost"
        size="sm"
        disabled={busy}
        onClick={() =>
          void run(async () => {
            await revokeInvite(workspaceId, invite.id);
            toast.success(`Invite for ${invite.email} revoked`);
          })
        }
      >
        Revoke
      </Button>
      <Dialog open={link !== null} onOpenChange={(o) => !o && setLink(null)}>
        <DialogContent className="max-w-lg">
          <DialogHeader>
            <DialogTitle>Copy the new link now</DialogTitle>
            <DialogDescription>{`The old link for ${invite.email} no longer works. You won't see this one again.`}</DialogDescription>
          </DialogHeader>
          {link ? <CopyLink link={link} /> : null}
          <DialogFooter>
            <Button onClick={() => setLink(null)}>Done</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}

function LeaveSection({ workspaceName }: { workspaceName: string }) {
  const { workspaceId, userId } = useWorkspace();
  const removeHere = useRemoveHere();
  const [open, setOpen] = useState(false);
  const keyWarning = useLastKeyholderWarning(userId);
  return (
    <SettingsSection title="Leave">
      <SettingsRow label="Leave workspace" description="Its pages will be removed from this device. You can be invited again.">
        <Button variant="destructive" onClick={() => setOpen(true)}>
          Leave workspace
        </Button>
      </SettingsRow>
      {open ? (
        <GoDialog
          onClose={() => setOpen(false)}
          warning={keyWarning}
          workspaceName={workspaceName}
          title={`Leave ${workspaceName}?`}
          text="Its pages will be removed from this device. You can only come back if someone invites you again."
          confirmLabel="Leave workspace"
          busyLabel="Leaving…"
          onConfirm={async () => {
            try {
              await whileGoingAway(workspaceId, () => removeMember(workspaceId, userId));
            } catch (err) {
              toast.error(memberErrorText(err));
              return;
            }
            await removeHere(workspaceId).catch(() => toast.error(REMOVE_FAILED));
          }}
        />
      ) : null}
    </SettingsSection>
  );
}

export function MembersPage() {
  const { workspaceId, info, access, indexDoc, userId } = useWorkspace();
  const { session } = useSession();
  const manager = access.canManage;
  const members = useMembers(workspaceId);
  const invites = useInvites(workspaceId, manager);
  const [inviting, setInviting] = useState(false);
  const workspaceName = readSettings(indexDoc).name || info.name;
  const me = session?.user.id ?? userId;
  const myRole = members.data?.find((m) => m.userId === me)?.role ?? info.role;
  const pending = invites.data ?? [];
  return (
    <>
      <SettingsSection
        id="members"
        title="People in this workspace"
        action={
          manager ? (
            <Button size="sm" onClick={() => setInviting(true)}>
              Invite people
            </Button>
          ) : null
        }
      >
        <p className="px-4 py-3 text-[13px] text-muted-foreground">
          {manager ? "Owners and admins invite people and set what they can do." : "Everyone here can see this list."}
        </p>
        {members.isError ? (
          <SettingsRow label="Members could not be loaded">
            <Button variant="secondary" onClick={() => void members.refetch()}>
              Retry
            </Button>
          </SettingsRow>
        ) : (
          (members.data ?? []).map((m) => <MemberRow key={m.userId} member={m} me={m.userId === me} manager={manager} workspaceName={workspaceName} />)
        )}
      </SettingsSection>
      <WaitingForKeysSection />
      {manager && pending.length > 0 ? (
        <SettingsSection title="Pending invites">
          {pending.map((i) => (
            <InviteRow key={i.id} invite={i} />
          ))}
        </SettingsSection>
      ) : null}
      {myRole && myRole !== "owner" ? <LeaveSection workspaceName={workspaceName} /> : null}
      {inviting ? <InviteDialog open onOpenChange={setInviting} workspaceName={workspaceName} /> : null}
    </>
  );
}
