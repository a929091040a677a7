// Settings → My account: who is signed in, and signing out.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { signOut } from "@/accounts/auth-client";
import { flushAllDocManagers } from "@/sync/doc-manager";
import { useRefreshAuth, useSession } from "@/accounts/session";
import { setSignedOut } from "@/accounts/server-workspaces";
import { useStore } from "@/app/app-store";

export function AccountPage() {
  const navigate = useNavigate();
  const { store } = useStore();
  const { session } = useSession();
  const refresh = useRefreshAuth();
  const [busy, setBusy] = useState(false);
  if (!session)
    return (
      <SettingsSection title="Account">
        <SettingsRow label="Not signed in" description="Sign in to sync your workspaces with this server.">
          <Button variant="secondary" onClick={() => void navigate({ to: "/sign-in" })}>
            Sign in
          </Button>
        </SettingsRow>
      </SettingsSection>
    );
  return (
    <SettingsSection title="Account">
      <SettingsRow label={session.user.name || session.user.email} description={session.user.email}>
        <Button
          variant="secondary"
          disabled={busy}
          onClick={async () => {
            setBusy(true);
            await flushAllDocManagers();
            await signOut().catch(() => {});
            await setSignedOut(store, true).catch(() => {});
            await refresh(true);
            void navigate({ to: "/sign-in", replace: true });
          }}
        >
          {busy ? "Signing out…" : "Sign out"}
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}
