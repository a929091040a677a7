// Markdown constructs that span several sibling nodes: "<details>" toggles
// and column layout comments.
import type { Html, PhrasingContent, RootContent } from "mdast";
import { parseMarkdown } from "./parse";

/** A toggle gathered from "<details>": its summary (Markdown text, or inline content from HTML) and body. */
export interface ToggleNode {
  type: "qvToggle";
  summary: string | PhrasingContent[];
  children: BlockNode[];
}

/** A column layout gathered from its comments. */
export interface ColumnsNode {
  type: "qvColumns";
  widths: (number | null)[] | null;
  before: BlockNode[];
  columns: BlockNode[][];
}

/** A callout read from HTML. */
export interface CalloutNode {
  type: "qvCallout";
  icon: string;
  color: string;
  children: BlockNode[];
}

export type BlockNode = RootContent | ToggleNode | ColumnsNode | CalloutNode;

const DETAILS_OPEN = /^\s*<details\b[^>]*>\s*(?:<summary\b[^>]*>([\s\S]*?)<\/summary\s*>)?([\s\S]*)$/i;
const DETAILS_TOKEN = /<details\b[^>]*>|<\/details\s*>/gi;

const fragment = (text: string): BlockNode[] => (text.trim() === "" ? [] : parseMarkdown(text).children);

/** Follows nested details through a text; where the given depth reaches zero, if it does. */
function scanDetails(text: string, depth: number): { depth: number; start: number; end: number } {
  DETAILS_TOKEN.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = DETAILS_TOKEN.exec(text))) {
    depth += m[0][1] === "/" ? -1 : 1;
    if (depth === 0) return { depth, start: m.index, end: m.index + m[0].length };
  }
  return { depth, start: -1, end: -1 };
}

export function gatherDetails(nodes: readonly BlockNode[]): BlockNode[] {
  const queue = [...nodes];
  const out: BlockNode[] = [];
  while (queue.length > 0) {
    const node = queue.shift()!;
    const open = node.type === "html" ? DETAILS_OPEN.exec((node as Html).value) : null;
    if (!open) {
      out.push(node);
      continue;
    }
    const rest = open[2];
    const body: BlockNode[] = [];
    let scan = scanDetails(rest, 1);
    if (scan.depth === 0) {
      body.push(...fragment(rest.slice(0, scan.start)));
      queue.unshift(...fragment(rest.slice(scan.end)));
    } else {
      body.push(...fragment(rest));
      while (queue.length > 0) {
        const next = queue.shift()!;
        if (next.type !== "html") {
          body.push(next);
          continue;
        }
        const value = (next as Html).value;
        scan = scanDetails(value, scan.depth);
        if (scan.depth === 0) {
          body.push(...fragment(value.slice(0, scan.start)));
          queue.unshift(...fragment(value.slice(scan.end)));
          break;
        }
        body.push(next);
      }
    }
    out.push({ type: "qvToggle", summary: open[1] ?? "", children: body });
  }
  return out;
}

const COLUMN_MARKER = /^<!--\s*qv:(columns|column|\/columns)\b([\s\S]*?)-->$/;

type Marker = { kind: "open"; widths: (number | null)[] | null } | { kind: "column" } | { kind: "close" };

function readWidth(v: unknown): number | null {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : Number.NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

function marker(node: BlockNode): Marker | null {
  if (node.type !== "html") return null;
  const m = COLUMN_MARKER.exec((node as Html).value.trim());
  if (!m) return null;
  if (m[1] === "column") return m[2].trim() === "" ? { kind: "column" } : null;
  if (m[1] === "/columns") return m[2].trim() === "" ? { kind: "close" } : null;
  const json = m[2].trim();
  if (json === "") return { kind: "open", widths: null };
  try {
    const record: unknown = JSON.parse(json);
    if (record === null || typeof record !== "object" || Array.isArray(record)) return null;
    const widths = (record as { widths?: unknown }).widths;
    return { kind: "open", widths: Array.isArray(widths) ? widths.map(readWidth) : null };
  } catch {
    return null;
  }
}

export function gatherColumns(nodes: readonly BlockNode[]): BlockNode[] {
  const marks = nodes.map(marker);
  const out: BlockNode[] = [];
  let i = 0;
  while (i < nodes.length) {
    const m = marks[i];
    if (m?.kind !== "open") {
      out.push(nodes[i++]);
      continue;
    }
    let depth = 1;
    let close = -1;
    for (let j = i + 1; j < nodes.length; j++) {
      const k = marks[j]?.kind;
      if (k === "open") depth++;
      else if (k === "close" && --depth === 0) {
        close = j;
        break;
      }
    }
    if (close < 0) {
      // Without its closing comment the marker is an ordinary comment.
      out.push(nodes[i++]);
      continue;
    }
    const before: BlockNode[] = [];
    const columns: BlockNode[][] = [];
    depth = 0;
    for (let j = i + 1; j < close; j++) {
      const k = marks[j]?.kind;
      if (k === "open") depth++;
      if (k === "close") depth--;
      if (k === "column" && depth === 0) {
        columns.push([]);
        continue;
      }
      (columns.length ? columns[columns.length - 1] : before).push(nodes[j]);
    }
    out.push({ type: "qvColumns", widths: m.widths, before, columns });
    i = close + 1;
  }
  return out;
}
