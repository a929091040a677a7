// Settings → Encryption: set up, unlock, the key's fingerprint and trust,
// passphrase and recovery key, lock, new pages encrypted automatically, reset.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { useDocVersion } from "@/app/use-doc-version";
import { useWorkspace } from "@/app/workspace-provider";
import { readSettings } from "@/content/index-doc";
import { encryptNewPages, setEncryptNewPages } from "@/content/user-doc";
import { SwitchRow } from "@/ai/settings/switch-row";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { settingsPageBuilt } from "@/settings/page-components";
import { lockNotice } from "@/e2ee/account-lock";
import { ChangePassphraseDialog, NewRecoveryKeyDialog, ResetDialog } from "@/e2ee/key-dialogs";
import { PassphraseForm, UnlockForm } from "@/e2ee/key-forms";
import { displayFingerprint } from "@/e2ee/keys";
import { countEncrypted, resetExplanation, WAITING_FOR_ACCESS } from "@/e2ee/key-texts";
import { TrustRows, WaitingForKeysSection } from "@/e2ee/members-keys";
import { RecoveryKeyView } from "@/e2ee/recovery-key-view";
import { useE2eeAccount, type E2eeAccount } from "@/e2ee/use-e2ee-account";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";

export const ENCRYPTION_INTRO =
  "Encrypt a page, canvas or database so its content and files are encrypted on your devices before they sync. Norvane's servers can't read them. Titles and icons stay readable, so search and the sidebar still work.";

function SetUp({ account, onMade }: { account: E2eeAccount; onMade(key: string): void }) {
  const [open, setOpen] = useState(false);
  return (
    <SettingsSection title="Encryption">
      {open ? (
        <SettingsRow label="Set up encryption" stacked>
          <div className="w-full max-w-md">
            <PassphraseForm
              submitLabel="Continue"
              busyLabel="Setting up…"
              onCancel={() => setOpen(false)}
              onSubmit={async (passphrase) => {
                const { recoveryKey } = await account.setup(passphrase);
                onMade(recoveryKey);
              }}
            />
          </div>
        </SettingsRow>
      ) : (
        <SettingsRow label="Encryption is off for your account" description="Choose a passphrase to make your key. You'll get a recovery key too.">
          <Button onClick={() => setOpen(true)}>Set up encryption</Button>
        </SettingsRow>
      )}
    </SettingsSection>
  );
}

function Unlock({ account }: { account: E2eeAccount }) {
  return (
    <SettingsSection title="Encryption">
      <SettingsRow label="Encrypted pages are locked on this device" description="Unlock once to open encrypted pages in every workspace of this account." stacked>
        <div className="w-full max-w-md">
          <UnlockForm
            onSubmit={async (credential) => {
              await account.unlock(credential);
              toast.success("Encrypted pages unlocked");
            }}
          />
        </div>
      </SettingsRow>
    </SettingsSection>
  );
}

function Unlocked({ account }: { account: E2eeAccount }) {
  const keys = useWorkspaceKeys();
  const [dialog, setDialog] = useState<"passphrase" | "recovery" | null>(null);
  const [locking, setLocking] = useState(false);
  let fp = "";
  try {
    fp = account.record ? displayFingerprint(account.record.fingerprint) : "";
  } catch {
    fp = "";
  }
  return (
    <SettingsSection title="Encryption">
      <SettingsRow label="Your key's fingerprint" description="Members compare it before approving you. It changes only if you reset encryption.">
        <code className="font-mono text-[13px]" data-testid="own-fingerprint">
          {fp}
        </code>
      </SettingsRow>
      {keys.waitingForMe ? <SettingsRow label="This workspace" description={WAITING_FOR_ACCESS} /> : null}
      <TrustRows />
      <SettingsRow label="Passphrase" description="Change the passphrase that unlocks your encrypted pages.">
        <Button variant="secondary" onClick={() => setDialog("passphrase")}>
          Change passphrase
        </Button>
      </SettingsRow>
      <SettingsRow label="Recovery key" description="Make a new recovery key. The old one stops working.">
        <Button variant="secondary" onClick={() => setDialog("recovery")}>
          New recovery key
        </Button>
      </SettingsRow>
      <SettingsRow
        label="Lock encrypted pages on this device"
        description="Removes their keys and readable copies from this device until you unlock again. Other devices stay unlocked."
      >
        <Button
          variant="secondary"
          disabled={locking}
          onClick={async () => {
            setLocking(true);
            try {
              const notice = lockNotice(await account.lock());
              if (notice.ok) toast.success(notice.text);
              else toast.error(notice.text);
            } catch {
              toast.error("Something went wrong. Try again.");
            } finally {
              setLocking(false);
            }
          }}
        >
          Lock
        </Button>
      </SettingsRow>
      <ChangePassphraseDialog open={dialog === "passphrase"} onOpenChange={(o) => setDialog(o ? "passphrase" : null)} account={account} />
      <NewRecoveryKeyDialog open={dialog === "recovery"} onOpenChange={(o) => setDialog(o ? "recovery" : null)} account={account} />
    </SettingsSection>
  );
}

function NewPagesCard({ setUp }: { setUp: boolean }) {
  const { userDoc, access } = useWorkspace();
  const keys = useWorkspaceKeys();
  useDocVersion(userDoc);
  const on = encryptNewPages(userDoc);
  const [asking, setAsking] = useState(false);
  return (
    <SettingsSection title="New pages">
      <div className="px-4 py-1">
        <SwitchRow
          label="Encrypt new pages automatically"
          description={setUp ? "New pages, canvases and databases you create in this workspace start encrypted." : "Set up encryption first"}
          checked={on}
          disabled={!setUp || access.readOnly}
          onChange={(next) => {
            if (next) return setAsking(true);
            setEncryptNewPages(userDoc, false);
            toast.success("New pages won't be encrypted. Encrypted pages stay encrypted.");
          }}
        />
      </div>
      <Dialog open={asking} onOpenChange={setAsking}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Encrypt every new page?</DialogTitle>
            <DialogDescription>
              New pages, canvases and databases you create in this workspace will be end-to-end encrypted from the start. Only you and the members you
              approve can read them.
            </DialogDescription>
          </DialogHeader>
          <ul className="list-disc pl-5 text-sm">
            <li>Search finds them by title only, not by what's inside.</li>
            <li>Ask AI and AI agents (the CLI and MCP) can't read or change them.</li>
            <li>Titles and icons aren't encrypted.</li>
            <li>If you lose your passphrase and your recovery key, no one can open them, not even Norvane.</li>
          </ul>
          <p className="text-sm text-muted-foreground">Pages you already have don't change. You can still decrypt a page from its menu.</p>
          <DialogFooter>
            <Button variant="secondary" onClick={() => setAsking(false)}>
              Cancel
            </Button>
            <Button
              onClick={() => {
                setEncryptNewPages(userDoc, true);
                setAsking(false);
                // New pages seal at once when the workspace already has a key.
                if (keys.available && !access.readOnly) void keys.ensureEpoch().catch(() => {});
              }}
            >
              Turn on
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </SettingsSection>
  );
}

function ResetCard({ account }: { account: E2eeAccount }) {
  const { indexDoc, info, userId } = useWorkspace();
  const keys = useWorkspaceKeys();
  const [open, setOpen] = useState(false);
  useDocVersion(indexDoc);
  const n = countEncrypted(indexDoc);
  const name = readSettings(indexDoc).name || info.name;
  const otherKeyholder = (keys.view?.keyholders ?? []).some((id) => id !== userId);
  return (
    <SettingsSection title="Reset encryption">
      <SettingsRow label="Lost your passphrase and recovery key?" description="Resetting makes a new key. Pages you can't open with it stay encrypted.">
        <Button variant="destructive" onClick={() => setOpen(true)}>
          Reset encryption
        </Button>
      </SettingsRow>
      <ResetDialog open={open} onOpenChange={setOpen} account={account} explanation={resetExplanation(n, name, otherKeyholder)} />
    </SettingsSection>
  );
}

export function EncryptionPage() {
  const account = useE2eeAccount();
  // A recovery key just made stays on screen until the user says it is saved.
  const [madeKey, setMadeKey] = useState<string | null>(null);
  const state = account.state;
  const body = (() => {
    if (madeKey)
      return (
        <SettingsSection title="Save your recovery key">
          <div className="px-4 py-3">
            <RecoveryKeyView recoveryKey={madeKey} email={account.email} onDone={() => setMadeKey(null)} />
          </div>
        </SettingsSection>
      );
    if (state === "loading") return <p className="text-sm text-muted-foreground">Loading…</p>;
    if (state === "error")
      return (
        <SettingsSection title="Encryption">
          <SettingsRow label="Couldn't load your encryption settings" description="Check your connection.">
            <Button variant="secondary" onClick={account.retry}>
              Retry
            </Button>
          </SettingsRow>
        </SettingsSection>
      );
    if (state === "not-set-up") return <SetUp account={account} onMade={setMadeKey} />;
    if (state === "locked") return <Unlock account={account} />;
    return <Unlocked account={account} />;
  })();
  const setUp = state === "locked" || state === "unlocked";
  return (
    <div data-testid="encryption-page" data-state={madeKey ? "recovery-key" : state}>
      <p className="mb-6 text-sm text-muted-foreground">{ENCRYPTION_INTRO}</p>
      {body}
      {!madeKey && state !== "loading" && state !== "error" ? (
        <>
          {state === "unlocked" && !settingsPageBuilt("members") ? <WaitingForKeysSection /> : null}
          <NewPagesCard setUp={setUp} />
          {setUp ? <ResetCard account={account} /> : null}
        </>
      ) : null}
    </div>
  );
}
