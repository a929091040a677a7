// Settings → Import & export → Import & export: the workspace export and
// the import dialog.

import { useState } from "react";
import { Button } from "@/app/kit/button";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { ExportWorkspaceDialog } from "@/app/transfer/export-workspace-dialog";

export function TransferSection() {
  const { ctx } = useStore();
  const { workspaceId, info, docs } = useWorkspace();
  const [exporting, setExporting] = useState(false);
  return (
    <SettingsSection title="Import & export">
      <SettingsRow label="Export workspace" description="Download all pages as Markdown, databases as CSV, and attached files.">
        <Button variant="secondary" disabled={!ctx} onClick={() => setExporting(true)}>
          Export Markdown & CSV
        </Button>
      </SettingsRow>
      {exporting && ctx ? (
        <ExportWorkspaceDialog deps={{ store: ctx.store, docs, workspaceId }} workspaceName={info.name} onClose={() => setExporting(false)} />
      ) : null}
    </SettingsSection>
  );
}
