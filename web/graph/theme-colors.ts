// The colours the graph is drawn in, read from the current theme and
// normalised to "rgb(r, g, b)" so that a WebGL renderer can parse them.
import { BLOCK_COLORS, isBlockColor, isHexColor, type IconColor } from "@/app/kit/icon-value";
import { GRAPH_GROUPS } from "./groups";
import type { GraphGroup, GraphNode } from "./types";

export interface ThemeColors {
  groups: Record<GraphGroup, string>;
  /** Block colours by name, "default" included. */
  blocks: Record<string, string>;
  edge: string;
  edgeFolder: string;
  background: string;
  foreground: string;
  primary: string;
  font: string;
}

const GROUP_FALLBACK = "rgb(128, 128, 128)";
const FOREGROUND_FALLBACK = "rgb(20, 20, 20)";
const RGB = /^rgba?\(\s*(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)/;

type ColorReader = (cssVar: string, fallback: string) => string;

function rgbText(r: number, g: number, b: number): string {
  return `rgb(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)})`;
}

/** "rgb(r, g, b)" for a colour already written that way, or null. */
export function parseRgb(text: string): string | null {
  const m = RGB.exec(text.trim());
  return m ? rgbText(Number(m[1]), Number(m[2]), Number(m[3])) : null;
}

function hexToRgb(hex: string): string {
  const n = parseInt(hex.slice(1), 16);
  return rgbText((n >> 16) & 255, (n >> 8) & 255, n & 255);
}

function documentReader(doc: Document): ColorReader {
  const probe = doc.createElement("span");
  probe.setAttribute("aria-hidden", "true");
  probe.style.cssText = "position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;pointer-events:none";
  (doc.body ?? doc.documentElement).appendChild(probe);
  const view = doc.defaultView;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    const canvas = doc.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    ctx = canvas.getContext("2d", { willReadFrequently: true });
  } catch {
    ctx = null;
  }
  const paint = (value: string): string | null => {
    if (!ctx) return null;
    try {
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = "#000";
      ctx.fillStyle = value;
      ctx.fillRect(0, 0, 1, 1);
      const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
      return rgbText(r, g, b);
    } catch {
      return null;
    }
  };
  const read: ColorReader = (cssVar, fallback) => {
    const raw =
      view?.getComputedStyle(probe).getPropertyValue(cssVar).trim() ||
      view?.getComputedStyle(doc.documentElement).getPropertyValue(cssVar).trim() ||
      "";
    if (!raw) return fallback;
    probe.style.color = "";
    probe.style.color = raw;
    const computed = probe.style.color ? (view?.getComputedStyle(probe).color ?? "") : "";
    return parseRgb(computed) ?? parseRgb(raw) ?? (isHexColor(raw) ? hexToRgb(raw) : null) ?? paint(raw) ?? fallback;
  };
  return Object.assign(read, { dispose: () => probe.remove() });
}

/** The graph's colours from the document's theme; missing properties fall back to defaults. */
export function themeColors(doc: Document | undefined = typeof document === "undefined" ? undefined : document): ThemeColors {
  const reader = doc ? documentReader(doc) : null;
  const read: ColorReader = reader ?? ((_v, fallback) => fallback);
  try {
    const groups = {} as Record<GraphGroup, string>;
    for (const g of GRAPH_GROUPS) groups[g.group] = read(g.cssVar, GROUP_FALLBACK);
    const blocks: Record<string, string> = { default: read("--foreground", FOREGROUND_FALLBACK) };
    for (const name of BLOCK_COLORS) blocks[name] = read(`--block-${name}-text`, blocks.default);
    const fontRaw = doc?.defaultView?.getComputedStyle(doc.documentElement).getPropertyValue("--font-sans").trim();
    return {
      groups,
      blocks,
      edge: read("--graph-edge", "rgb(141, 141, 134)"),
      edgeFolder: read("--graph-edge-folder", "rgb(188, 187, 181)"),
      background: read("--background", "rgb(255, 255, 255)"),
      foreground: read("--foreground", FOREGROUND_FALLBACK),
      primary: read("--primary", "rgb(27, 110, 243)"),
      font: fontRaw || "system-ui, sans-serif",
    };
  } finally {
    (reader as { dispose?: () => void } | null)?.dispose?.();
  }
}

/** The colour of an icon colour in the theme: a block colour by name, a hex colour as it is. */
export function iconColorRgb(color: IconColor, theme: ThemeColors): string {
  if (color === "default") return theme.blocks.default;
  if (isBlockColor(color)) return theme.blocks[color];
  return isHexColor(color) ? hexToRgb(color) : theme.blocks.default;
}

/** A node's fill: its folder colour when it has one, else its group's colour. */
export function nodeColor(node: Pick<GraphNode, "color" | "group">, theme: ThemeColors): string {
  return node.color ? iconColorRgb(node.color, theme) : theme.groups[node.group];
}
