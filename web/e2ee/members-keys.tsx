// What the workspace's keys add to other screens: the "Has the keys" badge
// and the waiting list on the Members page with its last-keyholder warning,
// and the Encryption page's trust rows.
import { useState } from "react";
import { KeyRound } from "lucide-react";
import { Badge } from "@/app/kit/badge";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/kit/tooltip";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import type { WaitingMember } from "@/e2ee/e2ee-api";
import { displayFingerprint } from "@/e2ee/keys";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";
import { useWorkspace } from "@/app/workspace-provider";
import { countEncrypted, lastKeyholderWarning } from "@/e2ee/key-texts";

function shownFingerprint(fp: string): string {
  try {
    return displayFingerprint(fp);
  } catch {
    return fp;
  }
}

/** "Has the keys" beside a member who holds the workspace's current key. */
export function KeyholderBadge({ userId }: { userId: string }) {
  const keys = useWorkspaceKeys();
  const holder = keys.view?.keyholderKeys.find((k) => k.id === userId);
  if (!keys.offered || !holder) return null;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Badge variant="success" data-testid="has-the-keys" title={`Key fingerprint ${shownFingerprint(holder.fingerprint)}`}>
          <KeyRound className="size-3" />
          Has the keys
        </Badge>
      </TooltipTrigger>
      <TooltipContent>Key fingerprint {shownFingerprint(holder.fingerprint)}</TooltipContent>
    </Tooltip>
  );
}

function WaitingRow({ member, canApprove, approve }: { member: WaitingMember; canApprove: boolean; approve(m: WaitingMember): Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const fp = shownFingerprint(member.fingerprint);
  return (
    <SettingsRow
      label={`${member.name || "Someone"} is waiting for access to encrypted pages`}
      description={canApprove ? `Key fingerprint ${fp}. Check it with them before approving.` : `Key fingerprint ${fp}. An owner or admin who has the keys approves.`}
    >
      {canApprove ? (
        <Button
          size="sm"
          disabled={busy}
          onClick={async () => {
            setBusy(true);
            await approve(member).finally(() => setBusy(false));
          }}
        >
          Approve
        </Button>
      ) : null}
    </SettingsRow>
  );
}

/** The list "Waiting for access to encrypted pages", with Approve for those who may. */
export function WaitingForKeysSection() {
  const keys = useWorkspaceKeys();
  if (!keys.offered || keys.waiting.length === 0) return null;
  const approve = async (m: WaitingMember) => {
    try {
      await keys.approve([m]);
      toast.success(`${m.name || "They"} can now open encrypted pages`);
    } catch {
      toast.error("Couldn't approve. Try again.");
    }
  };
  return (
    <SettingsSection title="Waiting for access to encrypted pages" id="e2ee-waiting">
      {keys.waiting.map((m) => (
        <WaitingRow key={m.id} member={m} canApprove={keys.canApprove} approve={approve} />
      ))}
    </SettingsSection>
  );
}

/** The Encryption page's rows on who shared the keys and keys that failed verification. */
export function TrustRows() {
  const keys = useWorkspaceKeys();
  if (!keys.available) return null;
  const { sharedBy, unverified } = keys.trust;
  return (
    <>
      {sharedBy ? (
        <SettingsRow
          label={`Encrypted pages shared with you by ${keys.nameOf(sharedBy.id) ?? "a member"}`}
          description="Their key's fingerprint. Compare it with the one in their Settings > Encryption."
        >
          <code className="font-mono text-[13px]" data-testid="shared-by-fingerprint">
            {shownFingerprint(sharedBy.fingerprint)}
          </code>
        </SettingsRow>
      ) : null}
      {unverified.length > 0 ? (
        <SettingsRow label="A key for this workspace couldn't be verified" description="This device doesn't use it. Pages encrypted with it stay as they were.">
          <span className="text-[13px] text-muted-foreground">Not used</span>
        </SettingsRow>
      ) : null}
    </>
  );
}

/** The warning for removing (or letting go) the only member who holds the keys, or null. */
export function useLastKeyholderWarning(userId: string): string | null {
  const keys = useWorkspaceKeys();
  const { indexDoc } = useWorkspace();
  const holders = keys.view?.keyholders ?? [];
  if (!keys.offered || holders.length !== 1 || holders[0] !== userId) return null;
  const n = countEncrypted(indexDoc);
  return n > 0 ? lastKeyholderWarning(n) : null;
}
