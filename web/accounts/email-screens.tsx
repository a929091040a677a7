// "/verify-email", "/forgot-password" and "/reset-password".
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { requestPasswordReset, resetPassword, sendVerificationEmail } from "@/accounts/auth-client";
import { authErrorText, MIN_PASSWORD_LENGTH } from "@/accounts/auth-errors";
import { useSession } from "@/accounts/session";
import { AuthCard, ErrorText, Field } from "@/accounts/auth-card";
import { BusyBar } from "@/app/store-gate";

function BackToSignIn() {
  return (
    <Link to="/sign-in" className="font-medium text-foreground underline-offset-4 hover:underline">
      Back to sign in
    </Link>
  );
}

/** One e-mail field and a button; shows `done` once the request went through. */
function EmailRequest(props: { button: string; send(email: string): Promise<void>; done: ReactNode }) {
  const [email, setEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (sent) return <>{props.done}</>;
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await props.send(email.trim());
      setSent(true);
    } catch (err) {
      setError(authErrorText(err, "other"));
    }
    setBusy(false);
  };
  return (
    <form className="space-y-4" onSubmit={submit}>
      <Field label="Email">
        <Input name="email" type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} required />
      </Field>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <Button type="submit" className="w-full" disabled={busy}>
        {busy ? "Sending…" : props.button}
      </Button>
    </form>
  );
}

function Done({ text }: { text: string }) {
  return (
    <div className="space-y-1" data-testid="email-sent">
      <p className="font-medium">Check your inbox</p>
      <p className="text-sm text-muted-foreground">{text}</p>
    </div>
  );
}

export function VerifyEmail() {
  const navigate = useNavigate();
  const { info, session } = useSession();
  const server = info.isPending ? undefined : (info.data ?? null);
  const error = new URLSearchParams(location.search).get("error");
  const leave = server === null || session?.user.emailVerified === true;
  useEffect(() => {
    if (leave) void navigate({ to: "/", replace: true });
  }, [leave, navigate]);
  if (server === undefined) return <BusyBar />;
  const fresh = "Enter your email and we'll send you a new verification link.";
  const [title, description] =
    error === "TOKEN_EXPIRED"
      ? ["Verification link expired", fresh]
      : error
        ? ["Verification link invalid", "This link is invalid or has expired. Enter your email to get a new one."]
        : ["Verify your email", fresh];
  return (
    <AuthCard title={title} description={description} footer={<BackToSignIn />} testId="verify-email">
      {server?.email ? (
        <EmailRequest
          button="Send verification link"
          send={sendVerificationEmail}
          done={<Done text="If an unverified account exists for that email, we sent a verification link." />}
        />
      ) : (
        <p className="text-sm text-muted-foreground">This server doesn't send email. Ask your server admin for help.</p>
      )}
    </AuthCard>
  );
}

export function ForgotPassword() {
  const { info } = useSession();
  if (info.isPending) return <BusyBar />;
  const email = info.data?.email === true;
  return (
    <AuthCard
      title="Reset your password"
      description={email ? "Enter your email and we'll send you a link to choose a new password." : undefined}
      footer={<BackToSignIn />}
      testId="forgot-password"
    >
      {email ? (
        <EmailRequest button="Send reset link" send={requestPasswordReset} done={<Done text="If an account exists for that email, we sent a reset link." />} />
      ) : (
        <p className="text-sm text-muted-foreground">This server doesn't send email. Ask your server admin to reset it.</p>
      )}
    </AuthCard>
  );
}

export function ResetPassword() {
  const navigate = useNavigate();
  const token = new URLSearchParams(location.search).get("token");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!token)
    return (
      <AuthCard title="This link is not valid" description="Ask the server operator for a new reset link." testId="reset-password-invalid">
        <Button className="w-full" onClick={() => void navigate({ to: "/sign-in" })}>
          Go to sign in
        </Button>
      </AuthCard>
    );
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password.length < MIN_PASSWORD_LENGTH) {
      setError("Use at least 10 characters for the new password");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await resetPassword(token, password);
      void navigate({ to: "/sign-in", replace: true });
    } catch (err) {
      setError(authErrorText(err, "reset-password"));
      setBusy(false);
    }
  };
  return (
    <AuthCard title="Choose a new password" description="You will be signed out everywhere and asked to sign in again." testId="reset-password">
      <form className="space-y-4" onSubmit={submit}>
        <Field label="New password" hint="At least 10 characters.">
          <Input name="password" type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} required />
        </Field>
        {error ? <ErrorText>{error}</ErrorText> : null}
        <Button type="submit" className="w-full" disabled={busy}>
          {busy ? "Saving…" : "Set new password"}
        </Button>
      </form>
    </AuthCard>
  );
}
