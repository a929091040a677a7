// The node menu's export entries, bound to the open workspace.
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import type { ExportTarget } from "@/content/export/export-markdown";
import { quickExport } from "@/app/transfer/export-actions";

export function useQuickExport(): ((target: ExportTarget) => void) | undefined {
  const { ctx } = useStore();
  const { docs, workspaceId, indexDoc } = useWorkspace();
  if (!ctx) return undefined;
  return (target) => void quickExport({ store: ctx.store, docs, workspaceId, index: indexDoc }, target);
}
