// "/sign-in", "/sign-up" and "/setup/admin".
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { signIn, signUp } from "@/accounts/auth-client";
import { authErrorText, isUnverified } from "@/accounts/auth-errors";
import { providerErrorText } from "@/accounts/browser-sign-in";
import { disconnectServer } from "@/accounts/connect-server";
import { CONTINUE_LOCAL_KEY, writeLocal } from "@/accounts/server";
import { useRefreshAuth, useSession } from "@/accounts/session";
import { AccountForm, AuthCard, ContinueLocal, ErrorText, Field, GoogleButton, LinkButton, ResendButton } from "@/accounts/auth-card";
import { BusyBar } from "@/app/store-gate";
import { usePendingUploadName, waitingUploadText } from "@/sync/use-pending-upload-name";

/** A provider `error` on the page address: its text, and the parameter removed. */
function useProviderError(): string | null {
  const [text] = useState(() => {
    const error = new URLSearchParams(location.search).get("error");
    return error === null ? null : providerErrorText(error);
  });
  useEffect(() => {
    const url = new URL(location.href);
    if (!url.searchParams.has("error")) return;
    url.searchParams.delete("error");
    history.replaceState(history.state, "", url.pathname + url.search + url.hash);
  }, []);
  return text;
}

/** Goes to "/" when there is no server, or when a session already exists. */
function useLeaveWhen(leave: boolean) {
  const navigate = useNavigate();
  useEffect(() => {
    if (leave) void navigate({ to: "/", replace: true });
  }, [leave, navigate]);
}

export function SignIn() {
  const navigate = useNavigate();
  const { info, session, state } = useSession();
  const refresh = useRefreshAuth();
  const providerError = useProviderError();
  const waiting = usePendingUploadName();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ text: string; unverified: boolean } | null>(null);
  const server = info.isPending ? undefined : (info.data ?? null);
  useLeaveWhen(server === null || !!session);
  if (server === undefined || state === "loading") return <BusyBar />;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await signIn(email.trim(), password);
      writeLocal(CONTINUE_LOCAL_KEY, "0");
      await refresh();
      void navigate({ to: "/", replace: true });
    } catch (err) {
      setError({ text: authErrorText(err, "sign-in"), unverified: isUnverified(err) });
      setBusy(false);
    }
  };

  return (
    <AuthCard
      title="Sign in"
      description={waiting ? waitingUploadText(waiting) : "Use the account on your Norvane server."}
      testId="sign-in"
      footer={
        <>
          {server?.signup === "open" ? (
            <p>
              New here?{" "}
              <Link to="/sign-up" className="font-medium text-foreground underline-offset-4 hover:underline">
                Create an account
              </Link>
            </p>
          ) : null}
          <ContinueLocal />
        </>
      }
    >
      <GoogleButton info={server} target="/" />
      {providerError ? <ErrorText>{providerError}</ErrorText> : null}
      <form className="space-y-4" onSubmit={submit}>
        <Field label="Email">
          <Input name="email" type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} required />
        </Field>
        <Field label="Password">
          <Input name="password" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} required />
        </Field>
        {server?.email ? (
          <Link to="/forgot-password" className="block text-sm text-muted-foreground underline-offset-4 hover:underline">
            Forgot password?
          </Link>
        ) : (
          <p className="text-sm text-muted-foreground">Forgot your password? Ask your server admin to reset it.</p>
        )}
        {error ? <ErrorText>{error.text}</ErrorText> : null}
        {error?.unverified && server?.email && email.trim() ? <ResendButton email={email.trim()} /> : null}
        <Button type="submit" className="w-full" disabled={busy}>
          {busy ? "Signing in…" : "Sign in"}
        </Button>
      </form>
    </AuthCard>
  );
}

type SignUpOutcome = { kind: "form" } | { kind: "verify"; email: string };

export function SignUp() {
  const navigate = useNavigate();
  const { info, session, state } = useSession();
  const refresh = useRefreshAuth();
  const [outcome, setOutcome] = useState<SignUpOutcome>({ kind: "form" });
  const waiting = usePendingUploadName();
  const server = info.isPending ? undefined : (info.data ?? null);
  useLeaveWhen(server === null || !!session);
  if (server === undefined || state === "loading") return <BusyBar />;
  const toSignIn = () => void navigate({ to: "/sign-in" });

  if (outcome.kind === "verify")
    return (
      <AuthCard title="Check your inbox" description={`We sent a verification link to ${outcome.email}.`} testId="sign-up-verify">
        {server?.email ? <ResendButton email={outcome.email} /> : null}
        <Button className="w-full" onClick={toSignIn}>
          Go to sign in
        </Button>
      </AuthCard>
    );
  if (server?.signup === "closed")
    return (
      <AuthCard title="Sign-up is closed" description="This server doesn't accept new accounts. Ask its admin for an invitation." testId="sign-up-closed">
        <Button className="w-full" onClick={toSignIn}>
          Go to sign in
        </Button>
      </AuthCard>
    );

  return (
    <AuthCard
      title="Create an account"
      description={waiting ? waitingUploadText(waiting) : "Your account lives on this Norvane server."}
      testId="sign-up"
      footer={
        <p>
          Already have an account? <LinkButton onClick={toSignIn}>Sign in</LinkButton>
        </p>
      }
    >
      <GoogleButton info={server} target="/" />
      <AccountForm
        submit="Create account"
        onSubmit={async ({ name, email, password }) => {
          try {
            await signUp(name, email, password);
          } catch (err) {
            // The account exists but must be verified before it signs in.
            if (isUnverified(err)) {
              setOutcome({ kind: "verify", email });
              return null;
            }
            if (err instanceof Error && "code" in err && err.code === "ADMIN_EXISTS") {
              void navigate({ to: "/sign-in", replace: true });
              return null;
            }
            return authErrorText(err, "sign-up");
          }
          writeLocal(CONTINUE_LOCAL_KEY, "0");
          await refresh();
          void navigate({ to: "/", replace: true });
          return null;
        }}
      />
    </AuthCard>
  );
}

export function AdminSetup() {
  const navigate = useNavigate();
  const { info } = useSession();
  const refresh = useRefreshAuth();
  const created = useRef(false);
  const server = info.isPending ? undefined : (info.data ?? null);
  if (server === undefined) return <BusyBar />;
  if (server === null)
    return (
      <AuthCard title="No server found" description="This page needs a Norvane server to talk to." testId="admin-setup-none">
        <Button
          className="w-full"
          onClick={() => {
            writeLocal(CONTINUE_LOCAL_KEY, "1");
            void navigate({ to: "/", replace: true });
          }}
        >
          Continue on this device
        </Button>
      </AuthCard>
    );
  if (server.hasUsers && !created.current)
    return (
      <AuthCard title="This server is already set up" description="An admin account exists. Sign in with it." testId="admin-setup-done">
        <Button className="w-full" onClick={() => void navigate({ to: "/sign-in" })}>
          Go to sign in
        </Button>
      </AuthCard>
    );
  return (
    <AuthCard
      title="Create the admin account"
      description="This is a new server. The first account becomes its admin."
      testId="admin-setup"
      footer={
        <>
          <ContinueLocal />
          <p>
            <LinkButton
              onClick={async () => {
                await disconnectServer();
                await refresh(true);
                void navigate({ to: "/", replace: true });
              }}
            >
              Use a different server
            </LinkButton>
          </p>
        </>
      }
    >
      <AccountForm
        submit="Create admin account"
        onSubmit={async ({ name, email, password }) => {
          try {
            created.current = true;
            await signUp(name, email, password);
          } catch (err) {
            created.current = false;
            return authErrorText(err, "sign-up");
          }
          writeLocal(CONTINUE_LOCAL_KEY, "0");
          await refresh();
          void navigate({ to: "/setup", replace: true });
          return null;
        }}
      />
    </AuthCard>
  );
}
