// The recovery key shown once after it is made: download, copy, print, and a
// check that the user saved it before going on.
import { useId, useState } from "react";
import { Button } from "@/app/kit/button";
import { Checkbox } from "@/app/kit/checkbox";
import { toast } from "@/app/kit/toaster";
import { saveFile } from "@/platform/save-file";
import { getPlatform } from "@/platform/use-session";

export const RECOVERY_FILE_NAME = "norvane-recovery-key.txt";

/** The text of the saved recovery key file. */
export function recoveryKeyFile(recoveryKey: string, email: string | null, made: Date = new Date()): string {
  const day = `${made.getFullYear()}-${String(made.getMonth() + 1).padStart(2, "0")}-${String(made.getDate()).padStart(2, "0")}`;
  return [
    "Norvane recovery key",
    "",
    recoveryKey,
    "",
    ...(email ? [`Account: ${email}`] : []),
    `Made: ${day}`,
    "",
    "This key opens your encrypted pages if you forget your encryption passphrase.",
    "Keep it somewhere safe and private. Anyone with it and your account can read your encrypted pages.",
    "Norvane cannot recover it for you.",
    "",
  ].join("\n");
}

export function RecoveryKeyView({ recoveryKey, email, doneLabel = "Continue", onDone }: { recoveryKey: string; email: string | null; doneLabel?: string; onDone(): void }) {
  const [saved, setSaved] = useState(false);
  const id = useId();
  const download = async () => {
    try {
      const ok = await saveFile(RECOVERY_FILE_NAME, new Blob([recoveryKeyFile(recoveryKey, email)], { type: "text/plain" }));
      if (ok) toast.success("Recovery key saved");
    } catch {
      toast.error("Couldn't save the file. Copy the key instead.");
    }
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(recoveryKey);
      toast.success("Recovery key copied");
    } catch {
      toast.error("Couldn't copy the key. Download it instead.");
    }
  };
  const print = () => {
    // The desktop program has no print dialog.
    if (getPlatform()?.kind === "desktop" || typeof window.print !== "function") {
      toast.error("Printing is not available here. Download the key instead.");
      return;
    }
    window.print();
  };
  return (
    <div className="grid gap-3" data-testid="recovery-key-view">
      <p className="text-sm">
        If you forget your passphrase, this key is the only way back into your encrypted pages. We can't show it again or recover it for you.
      </p>
      <code data-testid="recovery-key" className="block rounded-lg border border-border bg-muted px-3 py-2 text-center font-mono text-[15px] tracking-wide select-all">
        {recoveryKey}
      </code>
      <div className="flex flex-wrap gap-2">
        <Button variant="secondary" onClick={() => void download()}>
          Download
        </Button>
        <Button variant="secondary" aria-label="Copy recovery key" onClick={() => void copy()}>
          Copy
        </Button>
        <Button variant="secondary" onClick={print}>
          Print
        </Button>
      </div>
      <div className="flex items-center gap-2">
        <Checkbox id={id} checked={saved} onCheckedChange={(v) => setSaved(v === true)} />
        <label htmlFor={id} className="text-sm">
          I've saved my recovery key
        </label>
      </div>
      <div className="flex justify-end">
        <Button disabled={!saved} onClick={onDone}>
          {doneLabel}
        </Button>
      </div>
    </div>
  );
}
