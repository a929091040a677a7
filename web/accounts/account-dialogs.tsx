// The account page's dialogs: changing the password and deleting the account.
import { useState, type FormEvent } from "react";
import { Link } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import { ErrorText, Field } from "@/accounts/auth-card";
import { authErrorText, MIN_PASSWORD_LENGTH } from "@/accounts/auth-errors";
import { deleteAccount, deletionFailure, type DeletionFailure } from "@/accounts/account-api";
import { writeLocal } from "@/accounts/server";
import type { SessionUser } from "@/accounts/auth-client";

export function ChangePasswordDialog({ onClose }: { onClose(): void }) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (next.length < MIN_PASSWORD_LENGTH) {
      setError("Use at least 10 characters for the new password");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const { changePassword } = await import("@/accounts/auth-client");
      await changePassword(current, next);
      toast.success("Password changed");
      onClose();
    } catch (err) {
      setError(authErrorText(err, "change-password"));
      setBusy(false);
    }
  };
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent data-testid="change-password-dialog">
        <DialogHeader>
          <DialogTitle>Change password</DialogTitle>
          <DialogDescription>Your other devices will be signed out.</DialogDescription>
        </DialogHeader>
        <form className="space-y-3" onSubmit={submit}>
          <Field label="Current password">
            <Input type="password" name="current" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
          </Field>
          <Field label="New password" hint="At least 10 characters.">
            <Input type="password" name="new" autoComplete="new-password" value={next} onChange={(e) => setNext(e.target.value)} />
          </Field>
          {error ? <ErrorText>{error}</ErrorText> : null}
          <DialogFooter>
            <Button type="submit" disabled={busy}>
              {busy ? "Saving…" : "Change password"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

export const DELETE_REAUTH_KEY = "norvane:delete-reauth-user";

export interface DeleteAccountDialogProps {
  user: SessionUser;
  hasPassword: boolean;
  workspaceId: string;
  onClose(): void;
  onDeleted(): void;
  /** Signs in with Google again; resolves with the signed-in user's id and address, or null. */
  reauth(): Promise<{ id: string; email: string } | null>;
}

export function DeleteAccountDialog(props: DeleteAccountDialogProps) {
  const { user, hasPassword } = props;
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<DeletionFailure | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setFailure(null);
    try {
      await deleteAccount(hasPassword ? { password: typed } : { confirmEmail: typed.trim() });
      props.onDeleted();
    } catch (err) {
      setFailure(deletionFailure(err));
      setBusy(false);
    }
  };
  const reauth = async () => {
    writeLocal(DELETE_REAUTH_KEY, user.id);
    setBusy(true);
    const who = await props.reauth();
    setBusy(false);
    if (!who) return;
    if (who.id === user.id) setFailure(null);
    else {
      toast(`You're now signed in as ${who.email}. Nothing was deleted.`);
      props.onClose();
    }
  };
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && props.onClose()}>
      <DialogContent data-testid="delete-account-dialog">
        <DialogHeader>
          <DialogTitle>Delete account?</DialogTitle>
          <DialogDescription>This deletes your account for good. It cannot be undone.</DialogDescription>
        </DialogHeader>
        <ul className="list-disc space-y-1 pl-5 text-sm">
          <li>Your account and your sign-ins on every device.</li>
          <li>Your API tokens.</li>
          <li>The workspaces where you are the only member, with their pages and files.</li>
          <li>You leave other people's workspaces. Their pages stay with them.</li>
        </ul>
        <form className="space-y-3" onSubmit={submit}>
          <Field label={hasPassword ? "Password" : "Type your email to confirm"}>
            <Input
              type={hasPassword ? "password" : "email"}
              name={hasPassword ? "password" : "confirmEmail"}
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
              disabled={busy}
            />
          </Field>
          {failure ? (
            <div className="space-y-2" role="alert">
              <p className="text-sm text-red-11">{failure.text}</p>
              {failure.kind === "transfer" ? (
                <ul className="list-disc pl-5 text-sm">
                  {failure.workspaces.map((w) => (
                    <li key={w.id}>
                      <Link to="/w/$workspaceId/settings/$page" params={{ workspaceId: w.id, page: "general" }} className="underline" onClick={props.onClose}>
                        {w.name}
                      </Link>
                    </li>
                  ))}
                </ul>
              ) : null}
              {failure.kind === "reauth" ? (
                <Button type="button" variant="secondary" disabled={busy} onClick={() => void reauth()}>
                  Sign in with Google again
                </Button>
              ) : null}
            </div>
          ) : null}
          <DialogFooter>
            <Button type="button" variant="secondary" disabled={busy} onClick={props.onClose}>
              Cancel
            </Button>
            <Button type="submit" variant="destructive" disabled={busy || typed.trim() === ""}>
              {busy ? "Deleting…" : "Delete account"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
