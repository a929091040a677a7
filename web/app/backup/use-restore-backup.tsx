// The restore flow as a screen uses it: a chosen file is read and
// summarised, the restore dialog runs, and afterwards the page reloads (the
// open workspace was replaced) or offers to open the restored workspace.

import { useRef, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { reload } from "@/app/message-screen";
import { RESTORED_FLAG, RestoreDialog } from "@/app/backup/restore-dialog";
import { readChosenBackup, restoreBackup, type ChosenBackup } from "@/app/backup/restore-backup";
import type { DocManager } from "@/sync/doc-manager";

export interface OpenWorkspace {
  id: string;
  docs: DocManager;
}

export interface RestoreFlowOptions {
  /** The workspace this screen has open, if any. */
  open?: OpenWorkspace;
  /** In place of the "Restored" notice with its "Open" action. */
  onRestored?: (workspaceId: string) => void;
  /** In place of an error notice when the chosen file cannot be read. */
  onReadError?: (message: string) => void;
}

export function useRestoreBackup({ open, onRestored: restoredHook, onReadError }: RestoreFlowOptions = {}): {
  choose(file: File): Promise<void>;
  reading: boolean;
  dialog: ReactNode;
} {
  const { ctx, registry } = useStore();
  const navigate = useNavigate();
  const [chosen, setChosen] = useState<ChosenBackup | null>(null);
  // Once the open workspace's documents are stopped, this page must reload
  // whatever the restore's outcome, so that editing goes on with live documents.
  const stopped = useRef(false);

  const [reading, setReading] = useState(false);

  const choose = async (file: File) => {
    setReading(true);
    try {
      setChosen(await readChosenBackup(file, registry));
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      if (onReadError) onReadError(message);
      else toast.error(message);
    } finally {
      setReading(false);
    }
  };

  const beforeReplace = async (workspaceId: string) => {
    if (!open || open.id !== workspaceId) return;
    await open.docs.flush();
    open.docs.destroy();
    await open.docs.flush();
    stopped.current = true;
  };

  const onRestored = (result: { workspaceId: string; name: string }) => {
    if (open && result.workspaceId === open.id) {
      try {
        window.sessionStorage.setItem(RESTORED_FLAG, "1");
      } catch {
        // Only the notice after the reload depends on it.
      }
      reload();
      return;
    }
    if (restoredHook) {
      restoredHook(result.workspaceId);
      return;
    }
    toast.success("Restored", {
      action: { label: "Open", onClick: () => void navigate({ to: "/w/$workspaceId", params: { workspaceId: result.workspaceId } }) },
    });
  };

  const dialog = chosen && ctx ? (
    <RestoreDialog
      file={chosen.file}
      summary={chosen.summary}
      existingName={chosen.existingName}
      restore={(_file, mode) => restoreBackup({ store: ctx.store, registry, beforeReplace }, chosen, mode)}
      onRestored={onRestored}
      onClose={() => {
        setChosen(null);
        if (stopped.current) setTimeout(reload, 0);
      }}
    />
  ) : null;

  return { choose, reading, dialog };
}
