// The workspace's graph: the tree from the index document and the store's
// link graph, reloaded 300 ms after a "links" change, built with the filters.
import { useMemo, useState } from "react";
import { buildGraph, type LinkGraphEdge } from "@/graph/build";
import type { Graph, GraphOptions } from "@/graph/types";
import { useLinkReload } from "@/graph/links/link-source";
import { useIndexNodes, useIndexSettings } from "@/app/shell/use-index-view";
import { useWorkspace } from "@/app/workspace-provider";

export const GRAPH_RELOAD_MS = 300;

export interface GraphData {
  graph: Graph;
  /** False until the link graph was read once. */
  loaded: boolean;
}

export function useLinkGraph(workspaceId: string): { edges: LinkGraphEdge[]; loaded: boolean } {
  const [state, setState] = useState<{ edges: LinkGraphEdge[]; loaded: boolean }>({ edges: [], loaded: false });
  useLinkReload(
    workspaceId,
    GRAPH_RELOAD_MS,
    async (store) => {
      const found = (await store.linkGraph(workspaceId)) as { edges?: LinkGraphEdge[]; seq?: number } | null;
      setState({ edges: Array.isArray(found?.edges) ? found.edges : [], loaded: true });
      return typeof found?.seq === "number" ? found.seq : null;
    },
    [],
  );
  return state;
}

export function useGraphData(options: Omit<GraphOptions, "inboxFolderId" | "archiveFolderId">): GraphData {
  const { workspaceId, indexDoc } = useWorkspace();
  const nodes = useIndexNodes(indexDoc);
  const settings = useIndexSettings(indexDoc);
  const links = useLinkGraph(workspaceId);
  const graph = useMemo(
    () =>
      buildGraph(nodes, links.edges, {
        ...options,
        inboxFolderId: settings.inboxFolderId,
        archiveFolderId: settings.archiveFolderId,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [nodes, links.edges, settings.inboxFolderId, settings.archiveFolderId, options.journals, options.rows, options.orphans, options.hierarchy, options.folders],
  );
  return { graph, loaded: links.loaded };
}
