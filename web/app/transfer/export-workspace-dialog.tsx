// The "Export workspace" dialog: the whole workspace as Markdown, CSV and
// files, with the choice to leave files out or take them all when they are
// over the limit.

import { useState } from "react";
import { Loader2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { ProgressBar } from "@/app/transfer/progress-bar";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { formatFileSize } from "@/app/format/file-size";
import { transferErrorText } from "@/content/transfer/errors";
import type { FilesMode } from "@/content/export/export-markdown";
import { runExport, saveExport, type ExportDeps } from "@/app/transfer/export-actions";

type State =
  | { kind: "ask"; error?: string }
  | { kind: "running"; done: number; total: number }
  | { kind: "too-large"; totalBytes: number; totalCount: number };

export interface ExportWorkspaceDialogProps {
  deps: ExportDeps;
  workspaceName: string;
  onClose(): void;
}

export function ExportWorkspaceDialog({ deps, workspaceName, onClose }: ExportWorkspaceDialogProps) {
  const [state, setState] = useState<State>({ kind: "ask" });
  const running = state.kind === "running";

  const run = async (filesMode: FilesMode) => {
    setState({ kind: "running", done: 0, total: 0 });
    try {
      const result = await runExport(deps, { kind: "workspace", workspaceId: deps.workspaceId }, {
        filesMode,
        onProgress: ({ done, total }) => setState({ kind: "running", done, total }),
      });
      if (result.kind === "too-large") {
        setState({ kind: "too-large", totalBytes: result.totalBytes, totalCount: result.totalCount });
        return;
      }
      await saveExport(result);
      onClose();
    } catch (error) {
      setState({ kind: "ask", error: transferErrorText(error) });
    }
  };

  const guard = (event: Event) => {
    if (running) event.preventDefault();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !running && onClose()}>
      <DialogContent className="max-w-md" showCloseButton={!running} onEscapeKeyDown={guard} onInteractOutside={guard} onPointerDownOutside={guard}>
        <DialogHeader>
          <DialogTitle>{state.kind === "too-large" ? "Attached files exceed 500 MB" : "Export workspace"}</DialogTitle>
          <DialogDescription>
            {state.kind === "too-large"
              ? `This workspace references ${formatFileSize(state.totalBytes)} across ${state.totalCount} ${state.totalCount === 1 ? "file" : "files"}. Choose whether to skip attachments or include all of them in the archive.`
              : `Download “${workspaceName}” as standard Markdown files, CSV databases, and attached files in a ZIP archive.`}
          </DialogDescription>
        </DialogHeader>
        {state.kind === "running" ? (
          <div className="space-y-2 text-sm">
            <div className="flex items-center gap-2">
              <Loader2 className="size-4 animate-spin" />
              <span>Exporting…</span>
              <span className="ml-auto text-muted-foreground" data-testid="export-counter">
                {state.done} / {state.total}
              </span>
            </div>
            <ProgressBar label="Export progress" done={state.done} total={state.total} />
          </div>
        ) : null}
        {state.kind === "ask" && state.error ? (
          <p role="alert" className="text-sm text-destructive">
            {state.error}
          </p>
        ) : null}
        <DialogFooter>
          {state.kind === "too-large" ? (
            <>
              <Button variant="secondary" onClick={() => void run("full")}>
                Include all files anyway
              </Button>
              <Button autoFocus onClick={() => void run("none")}>
                Export Markdown & CSV only
              </Button>
            </>
          ) : (
            <>
              <Button variant="secondary" disabled={running} onClick={onClose}>
                Cancel
              </Button>
              <Button autoFocus disabled={running} onClick={() => void run("auto")}>
                Export Markdown & CSV
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
