// The palette's "Download backup": the download of Settings → Import &
// export, with its question when the files are too large. The palette closes
// before a command runs, so the question is shown by a host that stays
// mounted in the shell.

import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { saveFile } from "@/platform/save-file";
import type { TooLargeQuestion } from "@/app/backup/download-backup";

// The backup's writer (with its zip library) and its question load when a
// backup is first asked for.
const TooLargeDialog = lazy(() => import("@/app/backup/backup-section").then((m) => ({ default: m.TooLargeDialog })));

const REQUEST = "norvane:download-backup";

type Answer = "partial" | "full" | null;

/** Asks the host to download the open workspace's backup. */
export function requestBackupDownload(): void {
  window.dispatchEvent(new Event(REQUEST));
}

export function BackupCommandHost() {
  const { ctx } = useStore();
  const { workspaceId, info, docs } = useWorkspace();
  const queries = useQueryClient();
  const [question, setQuestion] = useState<{ q: TooLargeQuestion; answer(mode: Answer): void } | null>(null);
  const latest = useRef({ ctx, workspaceId, info, docs, queries });
  latest.current = { ctx, workspaceId, info, docs, queries };

  useEffect(() => {
    const onRequest = async () => {
      const { ctx: current, workspaceId: id, info: ws, docs: manager, queries: client } = latest.current;
      if (!current) return;
      const building = toast.loading("Building backup…");
      try {
        await manager.flush();
        const { downloadBackup } = await import("@/app/backup/download-backup");
        await downloadBackup({
          store: current.store,
          workspace: { id, name: ws.name, server: ws.server },
          ask: (q) => new Promise<Answer>((resolve) => setQuestion({ q, answer: (mode) => (setQuestion(null), resolve(mode)) })),
          save: saveFile,
          notify: (kind, text) => (kind === "success" ? toast.success(text) : toast.error(text)),
        });
      } finally {
        toast.dismiss(building);
        void client.invalidateQueries({ queryKey: ["last-backup", id] });
      }
    };
    const listener = () => void onRequest();
    window.addEventListener(REQUEST, listener);
    return () => window.removeEventListener(REQUEST, listener);
  }, []);

  return question ? (
    <Suspense fallback={null}>
      <TooLargeDialog question={question.q} answer={question.answer} />
    </Suspense>
  ) : null;
}
