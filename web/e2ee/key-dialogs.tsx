// The Encryption page's dialogs: change passphrase, new recovery key, reset.
import { useId, useState } from "react";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import type { Credential } from "@/e2ee/account-keys";
import { PassphraseForm, UnlockForm } from "@/e2ee/key-forms";
import { RecoveryKeyView } from "@/e2ee/recovery-key-view";
import type { E2eeAccount } from "@/e2ee/use-e2ee-account";

interface DialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  account: E2eeAccount;
}

export function ChangePassphraseDialog({ open, onOpenChange, account }: DialogProps) {
  const [current, setCurrent] = useState<Credential | null>(null);
  const close = () => {
    setCurrent(null);
    onOpenChange(false);
  };
  return (
    <Dialog open={open} onOpenChange={(o) => (o ? onOpenChange(true) : close())}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Change passphrase</DialogTitle>
          <DialogDescription>
            {current ? "Choose the new passphrase. Your recovery key keeps working." : "First, enter your current passphrase or your recovery key."}
          </DialogDescription>
        </DialogHeader>
        {current ? (
          <PassphraseForm
            submitLabel="Change passphrase"
            busyLabel="Changing…"
            onCancel={close}
            onSubmit={async (next) => {
              await account.changePassphrase({ current, next });
              toast.success("Passphrase changed");
              close();
            }}
          />
        ) : (
          <UnlockForm
            submitLabel="Next"
            onCancel={close}
            onSubmit={async (credential) => {
              await account.check(credential);
              setCurrent(credential);
            }}
          />
        )}
      </DialogContent>
    </Dialog>
  );
}

export function NewRecoveryKeyDialog({ open, onOpenChange, account }: DialogProps) {
  const [made, setMade] = useState<string | null>(null);
  const close = () => {
    setMade(null);
    onOpenChange(false);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => {
        // Once the new key is made, only "Done" (after saving it) closes the dialog.
        if (o) onOpenChange(true);
        else if (!made) close();
      }}
    >
      <DialogContent showCloseButton={!made}>
        <DialogHeader>
          <DialogTitle>New recovery key</DialogTitle>
          <DialogDescription>
            {made ? "Save this key now. Your old recovery key no longer works." : "Enter your current passphrase or recovery key. The new key replaces the old one."}
          </DialogDescription>
        </DialogHeader>
        {made ? (
          <RecoveryKeyView recoveryKey={made} email={account.email} doneLabel="Done" onDone={close} />
        ) : (
          <UnlockForm submitLabel="Make new key" onCancel={close} onSubmit={async (credential) => setMade(await account.newRecoveryKey(credential))} />
        )}
      </DialogContent>
    </Dialog>
  );
}

export function ResetDialog({ open, onOpenChange, account, explanation }: DialogProps & { explanation: string }) {
  const [word, setWord] = useState("");
  const [made, setMade] = useState<string | null>(null);
  const id = useId();
  const close = () => {
    setWord("");
    setMade(null);
    onOpenChange(false);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => {
        if (o) onOpenChange(true);
        else if (!made) close();
      }}
    >
      <DialogContent showCloseButton={!made}>
        {made ? (
          <>
            <DialogHeader>
              <DialogTitle>Save your new recovery key</DialogTitle>
              <DialogDescription>Encryption is reset. Members who have the keys can now approve your new key.</DialogDescription>
            </DialogHeader>
            <RecoveryKeyView recoveryKey={made} email={account.email} doneLabel="Done" onDone={close} />
          </>
        ) : (
          <>
            <DialogHeader>
              <DialogTitle>Reset encryption?</DialogTitle>
              <DialogDescription>{explanation}</DialogDescription>
            </DialogHeader>
            <PassphraseForm
              submitLabel="Reset encryption"
              busyLabel="Resetting…"
              ready={word.trim() === "RESET"}
              onCancel={close}
              onSubmit={async (passphrase) => setMade(await account.reset(passphrase))}
              extra={
                <div className="grid gap-1.5">
                  <label htmlFor={id} className="text-sm font-medium">
                    Type "RESET" to confirm
                  </label>
                  <Input id={id} name="confirm-reset" autoComplete="off" value={word} onChange={(e) => setWord(e.target.value)} />
                </div>
              }
            />
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
