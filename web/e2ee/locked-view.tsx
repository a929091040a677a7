// What an encrypted page or database shows while this device cannot open it:
// loading, set up encryption, unlock, or waiting for a keyholder's approval.
import { Loader2, Lock } from "lucide-react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { UnlockForm } from "@/e2ee/key-forms";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";
import type { PageLock } from "@/e2ee/use-page-lock";
import { settingsAddress } from "@/settings/registry";

export const ENCRYPTED_NOTE = "End-to-end encrypted. The title and icon aren't.";
export const LOCKED_TEXTS = {
  notSetUp: "This page is end-to-end encrypted. Set up encryption to open it.",
  locked: "Unlock encrypted pages on this device to open it.",
  waiting: "Waiting for access. An owner or admin needs to approve you in Members.",
  unlocked: "Encrypted pages unlocked",
} as const;

export function LockedView({ lock }: { lock: Exclude<PageLock, "open"> }) {
  const { workspaceId } = useWorkspace();
  const account = useE2eeAccount();
  const navigate = useNavigate();
  return (
    <div className="mx-auto flex w-full max-w-md flex-col items-center gap-4 px-6 py-16 text-center" data-testid="locked-view" data-lock={lock}>
      <Lock className="size-6 text-muted-foreground" aria-hidden />
      <p className="text-sm text-muted-foreground">{ENCRYPTED_NOTE}</p>
      {lock === "loading" ? (
        <span role="status" className="flex items-center gap-2 text-sm">
          <Loader2 className="size-4 animate-spin" aria-hidden />
          Loading
        </span>
      ) : lock === "not-set-up" ? (
        <>
          <p>{LOCKED_TEXTS.notSetUp}</p>
          <Button onClick={() => void navigate({ to: settingsAddress(workspaceId, "encryption") })}>Set up encryption</Button>
        </>
      ) : lock === "locked" ? (
        <>
          <p>{LOCKED_TEXTS.locked}</p>
          <div className="w-full text-left">
            <UnlockForm
              onSubmit={async (credential) => {
                await account.unlock(credential);
                toast.success(LOCKED_TEXTS.unlocked);
              }}
            />
          </div>
        </>
      ) : (
        <p>{LOCKED_TEXTS.waiting}</p>
      )}
    </div>
  );
}
