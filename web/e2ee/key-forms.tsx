// The forms of the encryption screens: a new passphrase with its strength
// meter, and the unlock form (passphrase or recovery key).
import { useId, useState, type FormEvent, type ReactNode } from "react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Input } from "@/app/kit/input";
import { keyErrorText, type Credential } from "@/e2ee/account-keys";
import { RECOVERY_PREFIX } from "@/e2ee/constants";
import { passphraseProblem, passphraseStrength, strengthLabel } from "@/e2ee/passphrase";

export const PASSPHRASES_DIFFER = "The passphrases don't match.";

/** Runs a key operation for a form: busy while it works, its error text after. */
export function useKeyAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (fn: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await fn();
    } catch (err) {
      setError(keyErrorText(err));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}

export function FormError({ children }: { children: ReactNode }) {
  if (!children) return null;
  return (
    <p role="alert" className="text-[13px] text-destructive">
      {children}
    </p>
  );
}

function Field({ label, hint, children }: { label: string; hint?: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="grid gap-1.5">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children(id)}
      {hint ? <p className="text-[13px] text-muted-foreground">{hint}</p> : null}
    </div>
  );
}

export function StrengthMeter({ passphrase }: { passphrase: string }) {
  const strength = passphraseStrength(passphrase);
  const colours = ["bg-destructive", "bg-destructive", "bg-amber-500", "bg-emerald-500", "bg-emerald-600"];
  return (
    <div className="flex items-center gap-2" data-testid="strength-meter" data-strength={strength}>
      <div className="flex flex-1 gap-1" aria-hidden>
        {[1, 2, 3, 4].map((i) => (
          <div key={i} className={cn("h-1 flex-1 rounded-full", i <= strength ? colours[strength] : "bg-muted")} />
        ))}
      </div>
      <span className="w-16 text-right text-[12px] text-muted-foreground" aria-live="polite">
        {strengthLabel(strength)}
      </span>
    </div>
  );
}

export interface PassphraseFormProps {
  submitLabel: string;
  busyLabel: string;
  onSubmit(passphrase: string): Promise<void>;
  onCancel?(): void;
  /** More fields above the buttons (the reset dialog's confirmation word). */
  extra?: ReactNode;
  /** The submit button is enabled only when this holds. */
  ready?: boolean;
}

/** A new passphrase typed twice; checks the rule and the match after a submit. */
export function PassphraseForm({ submitLabel, busyLabel, onSubmit, onCancel, extra, ready = true }: PassphraseFormProps) {
  const [first, setFirst] = useState("");
  const [second, setSecond] = useState("");
  const action = useKeyAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const problem = passphraseProblem(first) ?? (first !== second ? PASSPHRASES_DIFFER : null);
    if (problem) return action.setError(problem);
    void action.run(() => onSubmit(first));
  };
  return (
    <form className="grid gap-3" onSubmit={submit} data-testid="passphrase-form">
      <Field label="Encryption passphrase" hint="At least 12 characters. Use something other than your login password.">
        {(id) => (
          <Input id={id} type="password" autoComplete="new-password" name="passphrase" value={first} onChange={(e) => setFirst(e.target.value)} />
        )}
      </Field>
      <StrengthMeter passphrase={first} />
      <Field label="Type it again">
        {(id) => (
          <Input id={id} type="password" autoComplete="new-password" name="passphrase-again" value={second} onChange={(e) => setSecond(e.target.value)} />
        )}
      </Field>
      {extra}
      <FormError>{action.error}</FormError>
      <div className="flex justify-end gap-2">
        {onCancel ? (
          <Button type="button" variant="secondary" onClick={onCancel} disabled={action.busy}>
            Cancel
          </Button>
        ) : null}
        <Button type="submit" disabled={action.busy || !ready}>
          {action.busy ? busyLabel : submitLabel}
        </Button>
      </div>
    </form>
  );
}

export interface UnlockFormProps {
  submitLabel?: string;
  onSubmit(credential: Credential): Promise<void>;
  onCancel?(): void;
}

/** The passphrase (hidden) or, after "Use recovery key instead", the recovery key. */
export function UnlockForm({ submitLabel = "Unlock", onSubmit, onCancel }: UnlockFormProps) {
  const [useRecovery, setUseRecovery] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const [recoveryKey, setRecoveryKey] = useState("");
  const action = useKeyAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void action.run(() => onSubmit(useRecovery ? { recoveryKey } : { passphrase }));
  };
  return (
    <form className="grid gap-3" onSubmit={submit} data-testid="unlock-form">
      {useRecovery ? (
        <Field label="Recovery key">
          {(id) => (
            <Input
              id={id}
              name="recovery-key"
              autoComplete="off"
              spellCheck={false}
              placeholder={`${RECOVERY_PREFIX}-…`}
              value={recoveryKey}
              onChange={(e) => setRecoveryKey(e.target.value)}
            />
          )}
        </Field>
      ) : (
        <Field label="Encryption passphrase">
          {(id) => (
            <Input id={id} type="password" name="passphrase" autoComplete="current-password" value={passphrase} onChange={(e) => setPassphrase(e.target.value)} />
          )}
        </Field>
      )}
      <FormError>{action.error}</FormError>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Button
          type="button"
          variant="link"
          onClick={() => {
            setUseRecovery(!useRecovery);
            action.setError(null);
          }}
        >
          {useRecovery ? "Use passphrase instead" : "Use recovery key instead"}
        </Button>
        <div className="flex gap-2">
          {onCancel ? (
            <Button type="button" variant="secondary" onClick={onCancel} disabled={action.busy}>
              Cancel
            </Button>
          ) : null}
          <Button type="submit" disabled={action.busy}>
            {action.busy ? "Checking…" : submitLabel}
          </Button>
        </div>
      </div>
    </form>
  );
}
