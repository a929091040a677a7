// Node groups with their labels and theme colours, in display order.
import type { Graph, GraphGroup } from "./types";
import type { IconColor } from "@/app/kit/icon-value";

export interface GroupInfo {
  group: GraphGroup;
  label: string;
  /** The CSS custom property the group is drawn in. */
  cssVar: string;
}

export const GRAPH_GROUPS: readonly GroupInfo[] = [
  { group: "inbox", label: "Inbox", cssVar: "--block-blue-text" },
  { group: "projects", label: "Projects", cssVar: "--block-green-text" },
  { group: "areas", label: "Areas", cssVar: "--block-orange-text" },
  { group: "resources", label: "Resources", cssVar: "--block-purple-text" },
  { group: "archive", label: "Archive", cssVar: "--block-gray-text" },
  { group: "folder", label: "Other folders", cssVar: "--block-pink-text" },
  { group: "journals", label: "Journals", cssVar: "--block-yellow-text" },
  { group: "none", label: "No folder", cssVar: "--muted-foreground" },
];

export const GROUP_ORDER: readonly GraphGroup[] = GRAPH_GROUPS.map((g) => g.group);

/** The groups among `groups`, in display order. */
export function orderGroups(groups: Iterable<GraphGroup>): GraphGroup[] {
  const used = new Set(groups);
  return GROUP_ORDER.filter((g) => used.has(g));
}

/** The groups the graph's nodes use, in display order. */
export function groupsPresent(graph: Pick<Graph, "nodes">): GraphGroup[] {
  return orderGroups(graph.nodes.map((n) => n.group));
}

export interface LegendColor {
  id: string;
  title: string;
  color: IconColor;
}

/** The distinct folders that colour nodes, in order of first appearance. */
export function legendColors(graph: Pick<Graph, "nodes">): LegendColor[] {
  const seen = new Set<string>();
  const out: LegendColor[] = [];
  for (const n of graph.nodes) {
    if (!n.colorFrom || !n.color || seen.has(n.colorFrom.id)) continue;
    seen.add(n.colorFrom.id);
    out.push({ id: n.colorFrom.id, title: n.colorFrom.title, color: n.color });
  }
  return out;
}
