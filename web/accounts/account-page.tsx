// Settings → My account: who is signed in and how, the password, Google,
// signing out (the sign-out dialog) and deleting the account.
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "@tanstack/react-router";
import { searchValidators } from "@/app/search-params";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { SESSION_KEY, useRefreshAuth, useSession } from "@/accounts/session";
import { SERVER_INFO_KEY } from "@/app/server-info-query";
import { authErrorText } from "@/accounts/auth-errors";
import { providerErrorText } from "@/accounts/browser-sign-in";
import { disconnectServer } from "@/accounts/connect-server";
import { readLocal, serverOrigin, writeLocal } from "@/accounts/server";
import { ACCOUNT_METHODS_KEY, disconnectGoogle, useAccountMethods } from "@/accounts/account-api";
import { ChangePasswordDialog, DELETE_REAUTH_KEY, DeleteAccountDialog } from "@/accounts/account-dialogs";
import { openSignOutDialog } from "@/accounts/sign-out-dialog";
import { removedByUser } from "@/store/local-data";
import { getPlatform } from "@/platform/use-session";
import type { Session } from "@/accounts/auth-client";

type Open = "password" | "delete" | null;

/** Reads and forgets the user id kept while signing in again before a deletion. */
function takeReauthUser(): string | null {
  const id = readLocal(DELETE_REAUTH_KEY);
  writeLocal(DELETE_REAUTH_KEY, "");
  return id || null;
}

function SignedIn({ session }: { session: Session }) {
  const navigate = useNavigate();
  const { workspaceId } = useWorkspace();
  const { info } = useSession();
  const refresh = useRefreshAuth();
  const queries = useQueryClient();
  const methods = useAccountMethods(true);
  const location = useLocation();
  const [open, setOpen] = useState<Open>(null);
  const [busy, setBusy] = useState(false);
  const user = session.user;
  const server = info.data;
  // Read as the settings route reads it: the router hands "?delete=1" over as the number 1.
  const search = searchValidators.settings(location.search as Record<string, unknown>);
  const providerError = search.error ? providerErrorText(search.error) : null;

  // Back from signing in again to delete: the same user goes on, another one is told.
  const handled = useRef(false);
  useEffect(() => {
    if (search.delete !== "1" || handled.current) return;
    handled.current = true;
    const stored = takeReauthUser();
    if (stored === user.id) setOpen("delete");
    else if (stored) toast(`You're now signed in as ${user.email}. Nothing was deleted.`);
    void navigate({ to: ".", search: {}, replace: true } as never);
  }, [navigate, search.delete, user.email, user.id]);

  const hasPassword = methods.data ? methods.data.password : true;
  const google = methods.data?.google ?? null;
  const showGoogle = server?.auth?.google === true || google !== null;

  const setPassword = async () => {
    setBusy(true);
    try {
      const { requestPasswordReset } = await import("@/accounts/auth-client");
      await requestPasswordReset(user.email);
      toast.success("Check your inbox for the reset link");
    } catch (err) {
      toast.error(authErrorText(err, "other"));
    } finally {
      setBusy(false);
    }
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await disconnectGoogle();
      toast.success("Google disconnected");
    } catch {
      toast.error("Couldn't disconnect Google. Try again.");
    } finally {
      setBusy(false);
      void queries.invalidateQueries({ queryKey: ACCOUNT_METHODS_KEY });
    }
  };

  const openWebApp = async () => {
    try {
      const platform = getPlatform();
      if (!platform?.openExternal) throw new Error("No browser to open");
      await platform.openExternal(new URL("/", serverOrigin()).toString());
    } catch {
      toast.error("Couldn't open the browser. Open the web app yourself and connect Google there.");
    }
  };

  const reauth = async () => {
    const { startBrowserSignIn } = await import("@/accounts/browser-sign-in");
    const result = await startBrowserSignIn("reauth", `/w/${workspaceId}/settings/account`, user.id, user.email);
    if (!result.ok) {
      if (result.message) toast.error(result.message);
      return null;
    }
    const fresh = await refresh();
    return fresh ? { id: fresh.user.id, email: fresh.user.email } : null;
  };

  return (
    <>
      <SettingsSection title="Account">
        <SettingsRow label="Name">
          <span className="text-sm text-muted-foreground">{user.name || "—"}</span>
        </SettingsRow>
        <SettingsRow label="Email">
          <span className="text-sm text-muted-foreground" data-testid="account-email">
            {user.email}
          </span>
        </SettingsRow>
        {providerError ? (
          <p className="px-4 py-3 text-sm text-red-11" role="alert">
            {providerError}
          </p>
        ) : null}
        {hasPassword ? (
          <SettingsRow label="Password" description="Changing it signs out your other devices.">
            <Button variant="secondary" onClick={() => setOpen("password")}>
              Change password
            </Button>
          </SettingsRow>
        ) : server?.email ? (
          <SettingsRow label="Password" description="You sign in with Google. Set a password to also sign in with your email.">
            <Button variant="secondary" disabled={busy} onClick={() => void setPassword()}>
              Set a password
            </Button>
          </SettingsRow>
        ) : (
          <SettingsRow label="Password" description="You sign in with Google. Ask your server admin for a reset link to set a password." />
        )}
        {showGoogle ? (
          google ? (
            <SettingsRow label="Google" description={google.email ? `Connected as ${google.email}` : "Connected"}>
              {methods.data?.password ? (
                <Button variant="secondary" disabled={busy} onClick={() => void disconnect()}>
                  Disconnect
                </Button>
              ) : null}
            </SettingsRow>
          ) : (
            <SettingsRow label="Google" description="Connect Google in the web app, under Settings > Account.">
              <Button variant="secondary" onClick={() => void openWebApp()}>
                Open web app
              </Button>
            </SettingsRow>
          )
        ) : null}
        <SettingsRow label="Sign out" description="Sign out of this device. You choose what happens to your notes here.">
          <Button variant="secondary" onClick={() => openSignOutDialog("signOut")}>
            Sign out
          </Button>
          <Button variant="secondary" onClick={() => openSignOutDialog("signOutEverywhere")}>
            Sign out everywhere
          </Button>
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="Danger zone">
        <SettingsRow label="Delete account" description="Deletes your account, your sign-ins and your API tokens. This cannot be undone.">
          <Button variant="destructive" onClick={() => setOpen("delete")}>
            Delete account
          </Button>
        </SettingsRow>
      </SettingsSection>
      {open === "password" ? <ChangePasswordDialog onClose={() => setOpen(null)} /> : null}
      {open === "delete" ? (
        <DeleteAccountDialog
          user={user}
          hasPassword={hasPassword}
          workspaceId={workspaceId}
          onClose={() => setOpen(null)}
          reauth={reauth}
          onDeleted={() => {
            removedByUser.markAccount(user.id);
            setOpen(null);
            openSignOutDialog("afterDeletion");
          }}
        />
      ) : null}
    </>
  );
}

export function AccountPage() {
  const navigate = useNavigate();
  const queries = useQueryClient();
  const { info, session, state } = useSession();
  if (info.isPending || !info.data) return null;
  if (!info.data.hasUsers)
    return (
      <SettingsSection title="Account">
        <SettingsRow label="Server not set up yet" description="Create the first admin account on this server to sign in and sync.">
          <Button onClick={() => void navigate({ to: "/setup/admin" })}>Create admin account</Button>
          {serverOrigin() ? (
            <Button
              variant="secondary"
              onClick={async () => {
                await disconnectServer();
                queries.setQueryData(SERVER_INFO_KEY, null);
                queries.removeQueries({ queryKey: SESSION_KEY });
              }}
            >
              Disconnect
            </Button>
          ) : null}
        </SettingsRow>
      </SettingsSection>
    );
  if (state === "loading") return null;
  if (!session)
    return (
      <SettingsSection title="Account">
        <SettingsRow label="Not signed in" description="Your notes are saved on this device only.">
          <Button variant="secondary" onClick={() => void navigate({ to: "/sign-in" })}>
            Sign in
          </Button>
        </SettingsRow>
      </SettingsSection>
    );
  return <SignedIn session={session} />;
}
