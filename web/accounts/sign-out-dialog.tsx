// The sign-out dialog: what happens to this account's notes on the device,
// the pages still waiting for the server, and "Wait and sign out". Opened
// from the account page, the sidebar's account menu and after deleting the
// account ("deleted" mode, which cannot be dismissed).
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { createObservable, useObservable } from "@/app/kit/observable";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { useSession } from "@/accounts/session";
import { accountWorkspaces, setSignedOut } from "@/accounts/server-workspaces";
import { CONTINUE_LOCAL_KEY, clearSessionToken, writeLocal } from "@/accounts/server";
import { SESSION_KEY } from "@/accounts/session";
import { runSignOut, signingOut, type SignOutMode, type SignOutSteps } from "@/accounts/sign-out";
import { flushAllDocManagers } from "@/sync/doc-manager";
import { removeFromDevice } from "@/store/use-remove-from-device";
import type { Store } from "@/store/store-api";

const openMode = createObservable<SignOutMode | null>(null);

export function openSignOutDialog(mode: SignOutMode): void {
  openMode.set(mode);
}

export function waitingText(n: number, deleted: boolean): string {
  if (deleted)
    return n === 1
      ? "1 page of edits never reached the server. It stays only on this device if you keep the notes."
      : `${n} pages of edits never reached the server. They stay only on this device if you keep the notes.`;
  return n === 1 ? "1 page hasn't reached the server yet." : `${n} pages haven't reached the server yet.`;
}

const TITLE: Record<SignOutMode, string> = {
  afterDeletion: "Your account is deleted.",
  signOutEverywhere: "Sign out everywhere?",
  signOut: "Sign out?",
};
const DESCRIPTION: Record<SignOutMode, string> = {
  afterDeletion: "You are signed out. Choose what happens to the notes this account left on this device.",
  signOutEverywhere: "Every device signed in to this account, including this one, will need to sign in again.",
  signOut: "You will need to sign in again to sync this device.",
};

const noPending = createObservable(0);

function useSignOutSteps(accountId: string): SignOutSteps {
  const { ctx, store, registry } = useStore();
  const { workspaceId, docs } = useWorkspace();
  const navigate = useNavigate();
  const queries = useQueryClient();
  return {
    flush: async () => {
      const { runFlushHooks } = await import("@/e2ee/lock-hooks");
      await runFlushHooks();
      await flushAllDocManagers();
    },
    request: async (mode) => {
      const auth = await import("@/accounts/auth-client");
      await (mode === "signOutEverywhere" ? auth.signOutEverywhere() : auth.signOut());
    },
    clearToken: clearSessionToken,
    accountWorkspaces: async () => (await accountWorkspaces(registry, accountId)).map((w) => w.id),
    lock: async (ids) => {
      if (!ctx) return;
      const { lockAccount } = await import("@/e2ee/account-lock");
      await lockAccount({
        accountId,
        docStore: ctx.store as Store,
        workspaceIds: async () => ids,
        loaded: ids.includes(workspaceId) ? { workspaceId, docs } : null,
      });
    },
    keep: () => setSignedOut(store, true),
    remove: async (ids) => {
      if (!ctx) throw new Error("The store is not open");
      await removeFromDevice(
        {
          store: ctx.store as Store,
          navigateHome: () => {},
          removeFromRegistry: async (gone) => {
            await registry.removeWorkspaces([...gone]);
            return (await registry.listWorkspaces()).map((w) => w.id);
          },
        },
        ids,
      );
    },
    finish: () => {
      writeLocal(CONTINUE_LOCAL_KEY, "0");
      queries.setQueryData(SESSION_KEY, null);
      openMode.set(null);
      void navigate({ to: "/", replace: true });
    },
  };
}

function SignOutDialog({ mode, accountId }: { mode: SignOutMode; accountId: string }) {
  const { registry } = useStore();
  const { sync } = useWorkspace();
  const { info } = useSession();
  const steps = useSignOutSteps(accountId);
  const pending = useObservable(sync?.pending ?? noPending);
  const [hasNotes, setHasNotes] = useState(false);
  const [keep, setKeep] = useState(false);
  const [busy, setBusy] = useState<"signing-out" | "waiting" | null>(null);
  const [error, setError] = useState<{ text: string; localOnly: boolean } | null>(null);
  const stopWaiting = useRef<(() => void) | null>(null);
  const deleted = mode === "afterDeletion";

  useEffect(() => {
    void accountWorkspaces(registry, accountId).then((list) => setHasNotes(list.length > 0), () => setHasNotes(false));
  }, [registry, accountId]);

  const signOutNow = async () => {
    setBusy("signing-out");
    signingOut.set(true);
    setError(null);
    try {
      const outcome = await runSignOut(steps, mode, hasNotes && keep, { localOnly: error?.localOnly });
      if (!outcome.ok) {
        setError({ text: outcome.text, localOnly: outcome.localOnly });
        setBusy(null);
      }
    } finally {
      signingOut.set(false);
    }
  };

  const waitAndSignOut = async () => {
    setBusy("waiting");
    const { runFlushHooks } = await import("@/e2ee/lock-hooks");
    await runFlushHooks();
    await Promise.race([
      sync ? sync.settle(30000) : Promise.resolve(true),
      new Promise<void>((resolve) => (stopWaiting.current = resolve)),
    ]);
    stopWaiting.current = null;
    await signOutNow();
  };

  const anyway = () => {
    if (stopWaiting.current) stopWaiting.current();
    else void signOutNow();
  };

  const encrypted = info.data?.features?.e2ee === true;
  // Neither while it works nor after a deletion can the dialog be dismissed.
  const fixed = deleted || busy !== null;
  return (
    <Dialog open onOpenChange={(open) => !open && !fixed && openMode.set(null)}>
      <DialogContent data-testid="sign-out-dialog" onEscapeKeyDown={(e) => fixed && e.preventDefault()} onPointerDownOutside={(e) => fixed && e.preventDefault()}>
        <DialogHeader>
          <DialogTitle>{TITLE[mode]}</DialogTitle>
          <DialogDescription>{DESCRIPTION[mode]}</DialogDescription>
        </DialogHeader>
        {pending > 0 ? <p className="text-sm text-warning">{waitingText(pending, deleted)}</p> : null}
        {hasNotes ? (
          <fieldset className="grid gap-2 text-sm" disabled={busy !== null}>
            <legend className="mb-1 font-medium">Notes from this account on this device</legend>
            <label className="flex items-start gap-2">
              <input type="radio" name="notes" className="mt-1" checked={!keep} onChange={() => setKeep(false)} />
              <span>
                Remove this account's notes from this device
                <span className="block text-muted-foreground">Best on a shared computer. They stay on your server.</span>
              </span>
            </label>
            <label className="flex items-start gap-2">
              <input type="radio" name="notes" className="mt-1" checked={keep} onChange={() => setKeep(true)} />
              <span>
                Keep them for offline use
                <span className="block text-muted-foreground">
                  {encrypted
                    ? "Read-only until you sign in again. Encrypted pages are kept encrypted and need your passphrase."
                    : "Read-only until you sign in again."}
                </span>
              </span>
            </label>
          </fieldset>
        ) : null}
        {error ? (
          <p className="text-sm text-destructive" role="alert">
            {error.text}
          </p>
        ) : null}
        <DialogFooter>
          {deleted ? (
            <Button disabled={busy !== null} onClick={() => void signOutNow()}>
              Continue
            </Button>
          ) : (
            <>
              <Button variant="secondary" disabled={busy !== null} onClick={() => openMode.set(null)}>
                Cancel
              </Button>
              {/* The main button keeps its place while the waiting count changes under the pointer. */}
              {!error && pending > 0 ? (
                <Button key="anyway" variant="secondary" disabled={busy === "signing-out"} onClick={anyway}>
                  Sign out anyway
                </Button>
              ) : null}
              <Button key="main" disabled={busy !== null} onClick={() => void (!error && pending > 0 ? waitAndSignOut() : signOutNow())}>
                {error
                  ? "Try again"
                  : pending > 0
                    ? busy === "waiting"
                      ? "Waiting…"
                      : "Wait and sign out"
                    : mode === "signOutEverywhere"
                      ? "Sign out everywhere"
                      : "Sign out"}
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** Shows the sign-out dialog while one is asked for and a session (or a just-deleted account) is known. */
export function SignOutDialogHost() {
  const mode = useObservable(openMode);
  const { session } = useSession();
  const account = useRef<string | null>(null);
  if (session) account.current = session.user.id;
  if (!mode || !account.current) return null;
  return <SignOutDialog key={mode} mode={mode} accountId={account.current} />;
}
