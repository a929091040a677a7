// The shell's part of encryption: the banner that asks a keyholder to review
// members waiting for access, the workspace's first key once it has encrypted
// pages, and the open workspace's documents handed to the lock so their
// loaded copies go too.
import { useEffect, useRef } from "react";
import { useNavigate } from "@tanstack/react-router";
import { KeyRound } from "lucide-react";
import { Button } from "@/app/kit/button";
import { useDocVersion } from "@/app/use-doc-version";
import { useWorkspace } from "@/app/workspace-provider";
import { settingsPageBuilt } from "@/settings/page-components";
import { settingsAddress } from "@/settings/registry";
import { countEncrypted, waitingBannerText } from "@/e2ee/key-texts";
import { setLockTarget } from "@/e2ee/use-e2ee-account";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";

export function EncryptionBanner() {
  const { workspaceId, docs } = useWorkspace();
  useEffect(() => setLockTarget({ workspaceId, docs }), [workspaceId, docs]);
  useFirstKeyForEncryptedPages();
  return <ApprovalBanner />;
}

/**
 * A workspace with encrypted pages but no key yet (pages made encrypted while
 * "Encrypt new pages automatically" is on) gets its first key as soon as a
 * writable, unlocked device sees it, so their edits can be sealed.
 */
function useFirstKeyForEncryptedPages(): void {
  const { indexDoc, access } = useWorkspace();
  const keys = useWorkspaceKeys();
  const version = useDocVersion(indexDoc);
  const started = useRef(false);
  const needed = keys.available && !access.readOnly && keys.view?.currentEpoch === 0 && countEncrypted(indexDoc) > 0;
  useEffect(() => {
    if (!needed || started.current) return;
    started.current = true;
    void keys.ensureEpoch().catch((err: unknown) => {
      started.current = false;
      console.error("Couldn't make the workspace's first key", err);
    });
  }, [needed, version, keys]);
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
