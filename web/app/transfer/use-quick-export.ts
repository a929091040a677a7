// The node menu's export entries, bound to the open workspace.
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import type { ExportTarget } from "@/content/export/export-markdown";
import { quickExport } from "@/app/transfer/export-actions";
import { useSealedExport } from "@/e2ee/use-sealed-export";
import { useRemoteFiles } from "@/app/transfer/remote-files";

export function useQuickExport(): ((target: ExportTarget) => void) | undefined {
  const { ctx } = useStore();
  const { docs, workspaceId, indexDoc } = useWorkspace();
  const sealed = useSealedExport();
  const remote = useRemoteFiles();
  if (!ctx) return undefined;
  return (target) => void quickExport({ store: ctx.store, docs, workspaceId, index: indexDoc, sealed, remote }, target);
}
