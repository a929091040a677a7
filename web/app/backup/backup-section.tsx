// Settings → Import & export → Backup: download this workspace as one file,
// restore one, and when the last backup was downloaded.

import { useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { formatRelativeTime } from "@/app/format/relative-time";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { saveFile } from "@/platform/save-file";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { downloadBackup, LAST_BACKUP_PREFIX, type TooLargeQuestion } from "@/app/backup/download-backup";
import { BackupPicker } from "@/app/backup/backup-picker";
import { useRestoreBackup } from "@/app/backup/use-restore-backup";

type Answer = "partial" | "full" | null;

export function TooLargeDialog({ question, answer }: { question: TooLargeQuestion; answer(mode: Answer): void }) {
  return (
    <Dialog open onOpenChange={(open) => !open && answer(null)}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{question.title}</DialogTitle>
          <DialogDescription>{question.text}</DialogDescription>
        </DialogHeader>
        <p className="text-sm text-muted-foreground">{question.detail}</p>
        <DialogFooter>
          {question.choices.map((c) => (
            <Button key={c.mode} variant={c.primary ? "primary" : "secondary"} autoFocus={c.primary} onClick={() => answer(c.mode)}>
              {c.label}
            </Button>
          ))}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function BackupSection() {
  const { ctx } = useStore();
  const { workspaceId, info, docs } = useWorkspace();
  const queries = useQueryClient();
  const [busy, setBusy] = useState(false);
  const [question, setQuestion] = useState<{ q: TooLargeQuestion; answer(mode: Answer): void } | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const restore = useRestoreBackup({ open: { id: workspaceId, docs } });
  const lastKey = ["last-backup", workspaceId];
  const last = useQuery({
    queryKey: lastKey,
    enabled: ctx !== undefined,
    retry: false,
    queryFn: async () => {
      const value = await ctx!.store.getMeta<unknown>(LAST_BACKUP_PREFIX + workspaceId);
      return typeof value === "number" && Number.isFinite(value) ? value : null;
    },
  });

  const download = async () => {
    if (!ctx || busy) return;
    setBusy(true);
    try {
      await docs.flush();
      await downloadBackup({
        store: ctx.store,
        workspace: { id: workspaceId, name: info.name, server: info.server },
        ask: (q) => new Promise<Answer>((resolve) => setQuestion({ q, answer: (mode) => (setQuestion(null), resolve(mode)) })),
        save: saveFile,
        notify: (kind, text) => (kind === "success" ? toast.success(text) : toast.error(text)),
      });
    } finally {
      setBusy(false);
      void queries.invalidateQueries({ queryKey: lastKey });
    }
  };

  const lastText = last.isPending ? "" : last.data == null ? "Never" : formatRelativeTime(last.data);

  return (
    <SettingsSection title="Backup">
      <SettingsRow label="Backup" description="Save this workspace to a file, or bring one back. Your notes only live in this browser.">
        <Button variant="secondary" disabled={busy} onClick={() => void download()}>
          {busy ? (
            <>
              <Loader2 className="animate-spin" />
              Building backup…
            </>
          ) : (
            "Download backup"
          )}
        </Button>
        <Button variant="secondary" onClick={() => picker.current?.click()}>
          Restore backup
        </Button>
        <BackupPicker ref={picker} testId="restore-backup-input" onFile={(file) => void restore.choose(file)} />
      </SettingsRow>
      <SettingsRow label="Last backup">
        <span className="text-sm text-muted-foreground" data-testid="last-backup">
          {lastText}
        </span>
      </SettingsRow>
      {question ? <TooLargeDialog question={question.q} answer={question.answer} /> : null}
      {restore.dialog}
    </SettingsSection>
  );
}
