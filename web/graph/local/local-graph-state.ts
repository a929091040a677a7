// Where the local graph panel keeps its state: open while docked on a wide
// screen, and its width.
import type { WidthRange } from "@/app/shell/local-settings";

export const LOCAL_GRAPH_OPEN_KEY = "nv:local-graph-open";
export const LOCAL_GRAPH_WIDTH_KEY = "nv:local-graph-width";
export const LOCAL_GRAPH_WIDTH: WidthRange = { min: 280, max: 560, fallback: 360 };
export const WIDE_SCREEN = "(min-width: 1024px)";
