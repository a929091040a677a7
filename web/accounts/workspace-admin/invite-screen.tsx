// "/invite/$token": the page an invited person opens. It looks the
// invitation up and shows the one view that fits: invalid, unreachable,
// sign in, create an account, join, or the wrong account.
import { useState, type FormEvent } from "react";
import { useNavigate, useParams } from "@tanstack/react-router";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { BusyBar } from "@/app/store-gate";
import { useStore } from "@/app/app-store";
import { AuthCard, ErrorText, Field, GoogleButton, ResendButton } from "@/accounts/auth-card";
import { authErrorText, MIN_PASSWORD_LENGTH, PASSWORD_RULE } from "@/accounts/auth-errors";
import { CONTINUE_LOCAL_KEY, writeLocal } from "@/accounts/server";
import { useRefreshAuth, useSession } from "@/accounts/session";
import { reconcileNow } from "@/accounts/reconcile-start";
import { setSignedOut } from "@/accounts/server-workspaces";
import { flushAllDocManagers } from "@/sync/doc-manager";
import { acceptInvite, declineInvite, signUpThroughInvite, type InvitationLookup } from "@/accounts/workspace-admin/requests";
import { inviteKey, useInviteLookup } from "@/accounts/workspace-admin/queries";
import { invitationView, inviteDescription, inviteSignUpErrorText, joinErrorText, maskAddress } from "@/accounts/workspace-admin/texts";

const PASSWORD_HINT = "At least 10 characters. A few words in a row works well.";

/** After joining: the registry learns the workspace, then it opens. */
function useEnterWorkspace() {
  const { store, registry } = useStore();
  const navigate = useNavigate();
  return async (workspaceId: string, userId: string) => {
    writeLocal(CONTINUE_LOCAL_KEY, "0");
    await reconcileNow(store, registry, userId);
    void navigate({ to: "/w/$workspaceId", params: { workspaceId }, replace: true });
  };
}

function Join({ token, lookup, userId }: { token: string; lookup: InvitationLookup; userId: string }) {
  const navigate = useNavigate();
  const enter = useEnterWorkspace();
  const [busy, setBusy] = useState<"join" | "decline" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const join = async () => {
    setBusy("join");
    setError(null);
    try {
      const { workspaceId } = await acceptInvite(token);
      await enter(workspaceId, userId);
    } catch (err) {
      setError(joinErrorText(err));
      setBusy(null);
    }
  };
  const decline = async () => {
    setBusy("decline");
    setError(null);
    try {
      await declineInvite(token);
      void navigate({ to: "/", replace: true });
    } catch {
      setError("Couldn't decline. Try again.");
      setBusy(null);
    }
  };
  return (
    <AuthCard title="Join workspace" description={inviteDescription(lookup.inviterName, lookup.workspaceName, lookup.role)} testId="invite-join">
      {error ? <ErrorText>{error}</ErrorText> : null}
      <div className="flex gap-2">
        <Button className="flex-1" disabled={busy !== null} onClick={() => void join()}>
          {busy === "join" ? "Joining…" : "Join"}
        </Button>
        <Button variant="secondary" disabled={busy !== null} onClick={() => void decline()}>
          Decline
        </Button>
      </div>
    </AuthCard>
  );
}

function WrongAccount({ lookup, email }: { lookup: InvitationLookup; email: string }) {
  const { store } = useStore();
  const refresh = useRefreshAuth();
  const [busy, setBusy] = useState(false);
  const signOutHere = async () => {
    setBusy(true);
    const { signOut } = await import("@/accounts/auth-client");
    await flushAllDocManagers();
    await signOut().catch(() => {});
    await setSignedOut(store, true).catch(() => {});
    await refresh(true);
    setBusy(false);
  };
  return (
    <AuthCard
      title="Wrong account"
      description={`This invite is for ${maskAddress(lookup.email)}. You are signed in as ${email}.`}
      testId="invite-wrong-account"
    >
      <Button className="w-full" variant="secondary" disabled={busy} onClick={() => void signOutHere()}>
        {busy ? "Signing out…" : "Sign out"}
      </Button>
    </AuthCard>
  );
}

function SignInToJoin({ token, lookup }: { token: string; lookup: InvitationLookup }) {
  const { info } = useSession();
  const refresh = useRefreshAuth();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const { signIn } = await import("@/accounts/auth-client");
      await signIn(lookup.email, password);
      writeLocal(CONTINUE_LOCAL_KEY, "0");
      await refresh();
    } catch (err) {
      setError(authErrorText(err, "sign-in"));
      setBusy(false);
    }
  };
  return (
    <AuthCard title="Sign in to join" description={inviteDescription(lookup.inviterName, lookup.workspaceName, lookup.role)} testId="invite-sign-in">
      <GoogleButton info={info.data ?? null} target={`/invite/${token}`} />
      <form className="space-y-4" onSubmit={submit}>
        <Field label="Email">
          <Input name="email" type="email" value={lookup.email} readOnly />
        </Field>
        <Field label="Password">
          <Input name="password" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} required />
        </Field>
        {error ? <ErrorText>{error}</ErrorText> : null}
        <Button type="submit" className="w-full" disabled={busy}>
          {busy ? "Signing in…" : "Sign in"}
        </Button>
      </form>
    </AuthCard>
  );
}

function SignUpToJoin({ token, lookup }: { token: string; lookup: InvitationLookup }) {
  const { info } = useSession();
  const refresh = useRefreshAuth();
  const client = useQueryClient();
  const navigate = useNavigate();
  const enter = useEnterWorkspace();
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [verify, setVerify] = useState(false);
  const server = info.data ?? null;
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password.length < MIN_PASSWORD_LENGTH) {
      setError(PASSWORD_RULE);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const reply = await signUpThroughInvite(token, name.trim(), password);
      if (reply.verificationRequired) {
        setVerify(true);
        return;
      }
      const session = await refresh();
      if (session) await enter(reply.workspaceId, session.user.id);
      else setError("Couldn't create the account. Try again.");
    } catch (err) {
      setError(inviteSignUpErrorText(err));
      if (err instanceof Error && "code" in err && err.code === "ACCOUNT_EXISTS") void client.invalidateQueries({ queryKey: inviteKey(token) });
    } finally {
      setBusy(false);
    }
  };
  if (verify)
    return (
      <AuthCard title="Check your inbox" description={`We sent a verification link to ${lookup.email}.`} testId="invite-verify">
        {server?.email ? <ResendButton email={lookup.email} /> : null}
        <Button className="w-full" onClick={() => void navigate({ to: "/sign-in" })}>
          Go to sign in
        </Button>
      </AuthCard>
    );
  return (
    <AuthCard title="Create your account" description={inviteDescription(lookup.inviterName, lookup.workspaceName, lookup.role)} testId="invite-sign-up">
      {server?.signup === "open" ? <GoogleButton info={server} target={`/invite/${token}`} /> : null}
      <form className="space-y-4" onSubmit={submit}>
        <Field label="Email">
          <Input name="email" type="email" value={lookup.email} readOnly />
        </Field>
        <Field label="Name">
          <Input name="name" autoComplete="name" value={name} onChange={(e) => setName(e.target.value)} required />
        </Field>
        <Field label="Password" hint={PASSWORD_HINT}>
          <Input name="password" type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} required />
        </Field>
        {error ? <ErrorText>{error}</ErrorText> : null}
        <Button type="submit" className="w-full" disabled={busy}>
          {busy ? "Creating…" : "Create account and join"}
        </Button>
      </form>
    </AuthCard>
  );
}

export function InviteScreen() {
  const { token } = useParams({ strict: false }) as { token: string };
  const navigate = useNavigate();
  const lookup = useInviteLookup(token);
  const { session, state } = useSession();
  const view = invitationView({
    lookup: lookup.data ?? null,
    lookupError: lookup.error,
    pending: lookup.isPending || state === "loading",
    signedInEmail: session?.user.email ?? null,
  });
  switch (view) {
    case "invalid":
      return (
        <AuthCard
          title="This invite link is no longer valid"
          description="It may have expired, been used, or been replaced by a newer one. Ask the person who invited you for a new one."
          testId="invite-invalid"
        >
          <Button className="w-full" onClick={() => void navigate({ to: "/", replace: true })}>
            Go to Norvane
          </Button>
        </AuthCard>
      );
    case "unreachable":
      return (
        <AuthCard title="Can't reach the server" description="Check your connection and try again." testId="invite-unreachable">
          <Button className="w-full" onClick={() => void lookup.refetch()}>
            Try again
          </Button>
        </AuthCard>
      );
    case "loading":
      return (
        <>
          <BusyBar />
          <AuthCard title="Invitation" testId="invite-loading" />
        </>
      );
    case "sign-in":
      return <SignInToJoin token={token} lookup={lookup.data!} />;
    case "sign-up":
      return <SignUpToJoin token={token} lookup={lookup.data!} />;
    case "join":
      return <Join token={token} lookup={lookup.data!} userId={session!.user.id} />;
    case "wrong-account":
      return <WrongAccount lookup={lookup.data!} email={session!.user.email} />;
  }
}
