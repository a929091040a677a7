// The export hook of the open workspace.
import { useWorkspace } from "@/app/workspace-provider";
import type { ExportSource } from "@/content/export/export-markdown";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { sealedExportSource } from "@/e2ee/sealed-export";

export function useSealedExport(): (source: ExportSource) => Promise<ExportSource> {
  const { workspaceId, userId, docs, sync } = useWorkspace();
  return (source) => sealedExportSource(source, { keys: new WorkspaceKeyRing(userId, workspaceId), docs, sealed: sync?.sealed ?? null });
}
