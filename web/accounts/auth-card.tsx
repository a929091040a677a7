// The pieces every account page shares: the card, the account form, the
// Google button and the resend button.
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { Logo } from "@/app/kit/logo";
import { useStore } from "@/app/app-store";
import { getPlatform } from "@/platform/use-session";
import { sendVerificationEmail } from "@/accounts/auth-client";
import { authErrorText, MIN_PASSWORD_LENGTH, PASSWORD_RULE } from "@/accounts/auth-errors";
import { cancelBrowserSignIn, startBrowserSignIn } from "@/accounts/browser-sign-in";
import { CONTINUE_LOCAL_KEY, writeLocal, type ServerInfo } from "@/accounts/server";
import { useRefreshAuth } from "@/accounts/session";

export function AuthCard(props: { title: string; description?: ReactNode; children?: ReactNode; footer?: ReactNode; testId?: string }) {
  return (
    <div className="flex min-h-full items-center justify-center p-6" data-testid={props.testId}>
      <div className="w-full max-w-sm space-y-5 rounded-xl border bg-background p-6 shadow-sm">
        <div className="space-y-2">
          <Logo size={28} />
          <h1 className="text-xl font-semibold">{props.title}</h1>
          {props.description ? <p className="text-sm text-muted-foreground">{props.description}</p> : null}
        </div>
        {props.children}
        {props.footer ? <div className="space-y-1 border-t pt-4 text-sm text-muted-foreground">{props.footer}</div> : null}
      </div>
    </div>
  );
}

export function Field(props: { label: string; hint?: string; children: ReactNode }) {
  return (
    <label className="block space-y-1.5">
      <span className="text-sm font-medium">{props.label}</span>
      {props.children}
      {props.hint ? <span className="block text-xs text-muted-foreground">{props.hint}</span> : null}
    </label>
  );
}

export function ErrorText({ children }: { children: ReactNode }) {
  return (
    <p className="text-sm text-red-11" role="alert">
      {children}
    </p>
  );
}

export function LinkButton(props: { onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className="font-medium text-foreground underline-offset-4 hover:underline" onClick={props.onClick}>
      {props.children}
    </button>
  );
}

/** Name, email and password, with the password rule checked before sending. */
export function AccountForm(props: { submit: string; onSubmit(values: { name: string; email: string; password: string }): Promise<string | null> }) {
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password.length < MIN_PASSWORD_LENGTH) {
      setError(PASSWORD_RULE);
      return;
    }
    setBusy(true);
    setError(null);
    const failure = await props.onSubmit({ name: name.trim(), email: email.trim(), password });
    setBusy(false);
    setError(failure);
  };
  return (
    <form className="space-y-4" onSubmit={submit} data-testid="account-form">
      <Field label="Name">
        <Input name="name" autoComplete="name" value={name} onChange={(e) => setName(e.target.value)} required />
      </Field>
      <Field label="Email">
        <Input name="email" type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} required />
      </Field>
      <Field label="Password" hint="At least 10 characters. A few words in a row works well.">
        <Input name="password" type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} required />
      </Field>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <Button type="submit" className="w-full" disabled={busy}>
        {busy ? "Creating…" : props.submit}
      </Button>
    </form>
  );
}

/** "Continue with Google" through the system browser, then an "or" divider. */
export function GoogleButton({ info, target }: { info: ServerInfo | null; target: string }) {
  const navigate = useNavigate();
  const refresh = useRefreshAuth();
  const [pending, setPending] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => () => cancelBrowserSignIn(), []);
  if (!info?.auth?.google || !getPlatform()?.signInInBrowser) return null;
  const start = async () => {
    setPending(true);
    setMessage(null);
    const result = await startBrowserSignIn("sign-in", target);
    setPending(false);
    if (result.ok) {
      writeLocal(CONTINUE_LOCAL_KEY, "0");
      await refresh();
      void navigate({ href: result.returnTo, replace: true });
      return;
    }
    if (result.message) setMessage(result.message);
  };
  return (
    <div className="space-y-3">
      {pending ? (
        <div className="flex items-center justify-between gap-2 rounded-md border px-3 py-2 text-sm">
          <span>Waiting for your browser…</span>
          <Button variant="ghost" size="sm" onClick={() => cancelBrowserSignIn()}>
            Cancel
          </Button>
        </div>
      ) : (
        <Button variant="secondary" className="w-full" onClick={() => void start()}>
          Continue with Google
        </Button>
      )}
      {message ? <ErrorText>{message}</ErrorText> : null}
      <div className="flex items-center gap-2 text-xs text-muted-foreground">
        <span className="h-px flex-1 bg-border" />
        or
        <span className="h-px flex-1 bg-border" />
      </div>
    </div>
  );
}

const resendUntil = new Map<string, number>();
const RESEND_WAIT_MS = 60000;

/** Sends a verification mail, at most once a minute per address. */
export function useResend(email: string) {
  const [now, setNow] = useState(Date.now());
  const until = resendUntil.get(email) ?? 0;
  const wait = Math.max(0, Math.ceil((until - now) / 1000));
  useEffect(() => {
    if (!wait) return;
    const t = setTimeout(() => setNow(Date.now()), 1000);
    return () => clearTimeout(t);
  }, [wait, now]);
  const send = async (): Promise<string | null> => {
    try {
      await sendVerificationEmail(email);
      resendUntil.set(email, Date.now() + RESEND_WAIT_MS);
      setNow(Date.now());
      return null;
    } catch (e) {
      return authErrorText(e, "other");
    }
  };
  return { wait, send };
}

export function ResendButton({ email }: { email: string }) {
  const { wait, send } = useResend(email);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="space-y-1">
      <Button
        variant="secondary"
        className="w-full"
        disabled={busy || wait > 0 || !email}
        onClick={async () => {
          setBusy(true);
          setError(await send());
          setBusy(false);
        }}
      >
        {busy ? "Sending…" : wait > 0 ? `Sent. Resend in ${wait}s` : "Resend verification email"}
      </Button>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </div>
  );
}

/** Whether this device has any workspace (for "Continue without an account"). */
export function useHasWorkspaces(): boolean {
  const { registry } = useStore();
  const [has, setHas] = useState(false);
  useEffect(() => {
    let live = true;
    registry.listWorkspaces().then(
      (list) => live && setHas(list.length > 0),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [registry]);
  return has;
}

export function ContinueLocal() {
  const navigate = useNavigate();
  if (!useHasWorkspaces()) return null;
  return (
    <p>
      <LinkButton
        onClick={() => {
          writeLocal(CONTINUE_LOCAL_KEY, "1");
          void navigate({ to: "/", replace: true });
        }}
      >
        Continue without an account
      </LinkButton>
    </p>
  );
}
