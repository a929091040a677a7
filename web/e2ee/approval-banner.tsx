// The shell's part of encryption: the banner that asks a keyholder to review
// members waiting for access, and the open workspace's documents handed to
// the lock so their loaded copies go too.
import { useEffect } from "react";
import { useNavigate } from "@tanstack/react-router";
import { KeyRound } from "lucide-react";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { settingsPageBuilt } from "@/settings/page-components";
import { settingsAddress } from "@/settings/registry";
import { waitingBannerText } from "@/e2ee/key-texts";
import { setLockTarget } from "@/e2ee/use-e2ee-account";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";

export function EncryptionBanner() {
  const { workspaceId, docs } = useWorkspace();
  useEffect(() => setLockTarget({ workspaceId, docs }), [workspaceId, docs]);
  return <ApprovalBanner />;
}

/** The shell's banner when the user may approve members who wait. */
export function ApprovalBanner() {
  const keys = useWorkspaceKeys();
  const { workspaceId } = useWorkspace();
  const navigate = useNavigate();
  const text = keys.canApprove ? waitingBannerText(keys.waiting.map((w) => w.name)) : null;
  if (!keys.available || !text) return null;
  return (
    <div role="status" data-testid="approval-banner" className="flex items-center gap-3 border-b border-border bg-muted/60 px-4 py-2 text-sm">
      <KeyRound className="size-4 shrink-0 text-muted-foreground" />
      <span className="flex-1">{text}</span>
      <Button
        size="sm"
        variant="secondary"
        // Until this version has a Members page, the waiting list is on the Encryption page.
        onClick={() => void navigate({ to: settingsPageBuilt("members") ? settingsAddress(workspaceId, "members") : settingsAddress(workspaceId, "encryption", "e2ee-waiting") })}
      >
        Review
      </Button>
    </div>
  );
}
