export * from "./types";
export { buildGraph, neighbourhood, adjacency, nodeSize, MAX_EDGE_COUNT, MAX_NEIGHBOURHOOD, type LinkGraphEdge } from "./build";
export { GRAPH_GROUPS, GROUP_ORDER, groupsPresent, legendColors, orderGroups, type GroupInfo, type LegendColor } from "./groups";
export { hash } from "./hash";
export { initialPlacement, layoutIterations, type Placement } from "./placement";
export {
  createLayoutSaver,
  layoutKey,
  loadLayout,
  resetLayout,
  LAYOUT_WRITE_DELAY_MS,
  LAYOUT_WRITE_INTERVAL_MS,
  type LayoutSaver,
  type LayoutStore,
} from "./layout-cache";
export { themeColors, nodeColor, iconColorRgb, parseRgb, type ThemeColors } from "./theme-colors";
