// Shapes shared by the graph model, its placement and the graph views.
import type { IconColor } from "@/app/kit/icon-value";
import type { NodeKind } from "@/content/index-doc";

export type GraphGroup = "inbox" | "projects" | "areas" | "resources" | "archive" | "folder" | "journals" | "none";

export interface GraphOptions {
  journals: boolean;
  rows: boolean;
  orphans: boolean;
  hierarchy: boolean;
  /** Root-folder ids to show; absent shows every folder. */
  folders?: ReadonlySet<string>;
  inboxFolderId?: string;
  archiveFolderId?: string;
}

export const DEFAULT_GRAPH_OPTIONS: Readonly<GraphOptions> = Object.freeze({
  journals: true,
  rows: true,
  orphans: true,
  hierarchy: true,
});

export interface GraphNode {
  id: string;
  title: string;
  kind: NodeKind;
  group: GraphGroup;
  color?: IconColor;
  colorFrom?: { id: string; title: string };
  /** Title of the node's root folder, or "". */
  folder: string;
  degree: number;
  size: number;
  linksIn: number;
  linksOut: number;
}

export interface GraphEdge {
  source: string;
  target: string;
  /** Links between the pair, at most 5. */
  count: number;
  /** True for a parent-child line. */
  hierarchy: boolean;
}

export interface Graph {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

/** Node id to [x, y]. */
export type Positions = Record<string, [number, number]>;
