// Opening a graph node: databases on their database screen, everything else
// on its page route. The new-tab gesture opens in place too: the desktop
// shell refuses new windows for the application's own addresses.
import { useCallback } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useWorkspace } from "@/app/workspace-provider";
import type { GraphNode } from "@/graph/types";

export function useNodeOpener(): (node: Pick<GraphNode, "id" | "kind">) => void {
  const { workspaceId } = useWorkspace();
  const navigate = useNavigate();
  return useCallback(
    (node) => {
      if (node.kind === "database") void navigate({ to: "/w/$workspaceId/d/$dbId", params: { workspaceId, dbId: node.id } });
      else void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: node.id } });
    },
    [navigate, workspaceId],
  );
}
