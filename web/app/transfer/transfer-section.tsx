// Settings → Import & export → Import & export: the workspace export and
// the import dialog.

import { useSealedExport } from "@/e2ee/use-sealed-export";
import { useRemoteFiles } from "@/app/transfer/remote-files";
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import { ImportDialog } from "@/app/transfer/import-dialog";
import { Button } from "@/app/kit/button";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { ExportWorkspaceDialog } from "@/app/transfer/export-workspace-dialog";

export function TransferSection() {
  const { ctx, registry } = useStore();
  const { workspaceId, info, docs, indexDoc, userDoc, access } = useWorkspace();
  const sealed = useSealedExport();
  const remote = useRemoteFiles();
  const navigate = useNavigate();
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  return (
    <SettingsSection title="Import & export">
      <SettingsRow label="Export workspace" description="Download all pages as Markdown, databases as CSV, and attached files.">
        <Button variant="secondary" disabled={!ctx} onClick={() => setExporting(true)}>
          Export Markdown & CSV
        </Button>
      </SettingsRow>
      <SettingsRow label="Import notes" description="Bring in notes from Obsidian, Notion, AFFiNE, or Markdown and CSV files.">
        <Button variant="secondary" disabled={!ctx} onClick={() => setImporting(true)}>
          Import…
        </Button>
      </SettingsRow>
      {importing && ctx ? (
        <ImportDialog
          deps={{ store: ctx.store, registry, workspace: { id: workspaceId, index: indexDoc, docs, userDoc } }}
          workspaceName={info.name}
          folderDisabledReason={access.readOnly ? readOnlyNotice(access.reason) : undefined}
          onClose={() => setImporting(false)}
          onImported={(result) => {
            if (result.workspaceId !== workspaceId) void navigate({ to: "/w/$workspaceId", params: { workspaceId: result.workspaceId } });
          }}
        />
      ) : null}
      {exporting && ctx ? (
        <ExportWorkspaceDialog deps={{ store: ctx.store, docs, workspaceId, index: indexDoc, sealed, remote }} workspaceName={info.name} onClose={() => setExporting(false)} />
      ) : null}
    </SettingsSection>
  );
}
