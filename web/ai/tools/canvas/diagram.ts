// Mermaid flowcharts and state diagrams drawn as editable shapes, elbow
// connectors and frames, laid out in layers.
import type * as Y from "yjs";
import { detectType, parse } from "pele";
import { insertCanvasElements, measureCanvasText } from "@/canvas";
import { LABEL_SIZES, type PaletteColor } from "@/canvas/types";
import { snapUp } from "@/canvas/layout";
import { diagramFillColor, diagramStrokeColor } from "@/canvas/diagram/colors";
import { GraphLayoutError, layoutGraph, MAX_LAYOUT_NODES, type LayoutDirection } from "@/canvas/graph-layout";
import { CanvasOpError, type TraceEntry } from "./ops";

export const SUPPORTED = "flowchart (graph, flowchart); state (stateDiagram, stateDiagram-v2)";

export class DiagramError extends Error {
  constructor(
    readonly code: "INVALID_INPUT" | "UNSUPPORTED_DIAGRAM",
    message: string,
  ) {
    super(message);
    this.name = "DiagramError";
  }
}

interface Node {
  id: string;
  label: string;
  shape: "rect" | "rounded" | "ellipse" | "diamond" | "triangle";
  square?: boolean;
  w?: number;
  h?: number;
  fill?: "none" | PaletteColor;
  stroke?: PaletteColor;
  strokeWidth?: 1 | 2 | 4;
  strokeStyle?: "solid" | "dashed";
  group?: string;
}

interface Edge {
  from: string;
  to: string;
  label: string;
  startArrow: "none" | "arrow" | "dot";
  endArrow: "none" | "arrow" | "dot";
  strokeStyle: "solid" | "dashed";
  strokeWidth?: 1 | 2 | 4;
  stroke?: PaletteColor;
}

interface Group {
  id: string;
  title: string;
  parent?: string;
}

interface Graph {
  kind: "flowchart" | "state";
  direction: LayoutDirection;
  nodes: Node[];
  edges: Edge[];
  groups: Group[];
  notes: string[];
}

/** A label without markup: line-break tags as line breaks, other tags and emphasis marks dropped. */
export function cleanLabel(text: string): string {
  return text
    .replace(/<br\s*\/?>/gi, "\n")
    .replace(/<[^>]*>/g, "")
    .replace(/\*\*|__|`/g, "")
    .replace(/&quot;|#quot;/g, '"')
    .trim();
}

const SHAPES: Record<string, Node["shape"] | "square-ellipse"> = {};
for (const k of ["diamond", "diam", "decision", "question"]) SHAPES[k] = "diamond";
for (const k of ["circle", "circ", "doublecircle", "dbl-circ", "double-circle", "sm-circ", "f-circ", "cross-circ"]) SHAPES[k] = "square-ellipse";
for (const k of ["ellipse", "oval"]) SHAPES[k] = "ellipse";
for (const k of ["round", "rounded", "stadium", "pill", "terminal", "event"]) SHAPES[k] = "rounded";
for (const k of ["tri", "triangle"]) SHAPES[k] = "triangle";

function cssStyle(decls: readonly string[], into: Partial<Node>): void {
  for (const d of decls.flatMap((x) => x.split(/[;,](?![^(]*\))/))) {
    const i = d.indexOf(":");
    if (i < 0) continue;
    const key = d.slice(0, i).trim().toLowerCase();
    const value = d.slice(i + 1).replace(/!important/i, "").trim();
    if (key === "fill") into.fill = diagramFillColor(value);
    else if (key === "stroke") into.stroke = diagramStrokeColor(value);
    else if (key === "stroke-width") {
      const n = parseFloat(value);
      if (Number.isFinite(n)) into.strokeWidth = n <= 1.5 ? 1 : n <= 3 ? 2 : 4;
    } else if (key === "stroke-dasharray") into.strokeStyle = value === "none" || value === "0" ? "solid" : "dashed";
  }
}

const direction = (d: string | undefined): LayoutDirection => {
  const v = (d ?? "TB").toUpperCase();
  return v === "TD" || v === "BT" || v === "LR" || v === "RL" ? v : "TB";
};

function flowchartGraph(model: ReturnType<typeof parse> & { type: "flowchart" }): Graph {
  const subIds = new Set(model.subgraphs.map((s) => s.id));
  // Subgraphs list their members; a node belongs to the smallest one listing it.
  const sizeOf = (s: (typeof model.subgraphs)[number]): number => s.nodes.reduce((n, m) => n + 1 + (subIds.has(m) ? sizeOf(model.subgraphs.find((x) => x.id === m)!) : 0), 0);
  const groupOf = new Map<string, string>();
  const parentOf = new Map<string, string>();
  for (const s of [...model.subgraphs].sort((a, b) => sizeOf(b) - sizeOf(a))) {
    for (const m of s.nodes) {
      if (subIds.has(m)) parentOf.set(m, s.id);
      else groupOf.set(m, s.id);
    }
  }
  const defaults = model.classes.get("default");
  const nodes: Node[] = [];
  for (const n of model.nodes.values()) {
    if (subIds.has(n.id)) continue;
    const mapped = SHAPES[n.type ?? ""] ?? "rect";
    const node: Node = { id: n.id, label: cleanLabel(n.text ?? "") || n.id, shape: mapped === "square-ellipse" ? "ellipse" : mapped };
    if (mapped === "square-ellipse") node.square = true;
    if (defaults) cssStyle(defaults.styles, node);
    for (const c of n.classes) {
      const cls = model.classes.get(c);
      if (cls) cssStyle(cls.styles, node);
    }
    cssStyle(n.styles, node);
    const g = groupOf.get(n.id);
    if (g) node.group = g;
    nodes.push(node);
  }
  const edges: Edge[] = model.edges.map((e) => {
    const type = e.type ?? "arrow_point";
    const both = type.startsWith("double_");
    const base = both ? type.slice(7) : type;
    const head: Edge["endArrow"] = base === "arrow_open" || base === "open" ? "none" : base === "arrow_circle" ? "dot" : "arrow";
    const style: Partial<Node> = {};
    if (e.style) cssStyle(e.style, style);
    return {
      from: e.start,
      to: e.end,
      label: cleanLabel(e.text ?? ""),
      startArrow: both ? head : "none",
      endArrow: head,
      strokeStyle: e.stroke === "dotted" ? "dashed" : (style.strokeStyle ?? "solid"),
      ...(style.strokeWidth ? { strokeWidth: style.strokeWidth } : e.stroke === "thick" ? { strokeWidth: 4 as const } : {}),
      ...(style.stroke ? { stroke: style.stroke } : {}),
    };
  });
  const groups = model.subgraphs.map((s) => ({ id: s.id, title: cleanLabel(s.title || s.id), ...(parentOf.has(s.id) ? { parent: parentOf.get(s.id)! } : {}) }));
  return { kind: "flowchart", direction: direction(model.direction), nodes, edges, groups, notes: [] };
}

type StateStmt = { stmt: string; id?: string; type?: string; description?: string | string[]; descriptions?: string[]; doc?: unknown[]; note?: unknown; start?: boolean; state1?: StateStmt; state2?: StateStmt };

function stateGraph(model: { direction?: string; rootDoc: unknown[] }): Graph {
  const nodes = new Map<string, Node>();
  const groups: Group[] = [];
  const edges: Edge[] = [];
  let notes = 0;
  const addState = (s: StateStmt, parent: string | undefined, scope: string) => {
    const id = s.id!;
    const group = parent;
    if (s.note) notes++;
    if (s.doc) {
      if (!groups.some((g) => g.id === id)) groups.push({ id, title: id, ...(parent ? { parent } : {}) });
      walk(s.doc as StateStmt[], id);
      return;
    }
    const existing = nodes.get(id);
    const desc = [s.description, ...(s.descriptions ?? [])].flat().filter((d): d is string => typeof d === "string" && d.trim() !== "");
    if (existing) {
      if (desc.length && !existing.label.includes(desc[0])) existing.label = [existing.label, ...desc].join("\n");
      return;
    }
    let node: Node;
    if (s.start === true || id === `${scope}_start`) node = { id, label: "", shape: "ellipse", w: 24, h: 24, fill: "gray" };
    else if (id === `${scope}_end`) node = { id, label: "", shape: "ellipse", w: 32, h: 32, fill: "default", strokeWidth: 4 };
    else if (s.type === "choice") node = { id, label: "", shape: "diamond", w: 32, h: 32 };
    else if (s.type === "fork" || s.type === "join") node = { id, label: "", shape: "rect", w: 96, h: 16, fill: "gray" };
    else node = { id, label: cleanLabel([id, ...desc].join("\n")), shape: "rounded" };
    if (group) node.group = group;
    nodes.set(id, node);
  };
  const walk = (doc: StateStmt[], parent: string | undefined) => {
    const scope = parent ?? "root";
    for (const s of doc) {
      if (!s || typeof s !== "object") continue;
      if (s.stmt === "state" && s.id) addState(s, parent, scope);
      else if (s.stmt === "relation" && s.state1?.id && s.state2?.id) {
        addState(s.state1, parent, scope);
        addState(s.state2, parent, scope);
        edges.push({ from: s.state1.id, to: s.state2.id, label: cleanLabel(typeof s.description === "string" ? s.description : ""), startArrow: "none", endArrow: "arrow", strokeStyle: "solid" });
      }
    }
  };
  walk(model.rootDoc as StateStmt[], undefined);
  const groupIds = new Set(groups.map((g) => g.id));
  return {
    kind: "state",
    direction: direction(model.direction),
    nodes: [...nodes.values()],
    edges: edges.filter((e) => !groupIds.has(e.from) && !groupIds.has(e.to)),
    groups,
    notes: notes ? [`${notes} note(s) were left out (state notes aren't drawn)`] : [],
  };
}

/** Reads the Mermaid text into a graph of nodes, edges and groups. */
export function readDiagram(text: unknown): Graph {
  if (typeof text !== "string" || !text.trim()) throw new DiagramError("INVALID_INPUT", "mermaid must be the diagram text");
  const type = detectType(text);
  if (!type) throw new DiagramError("INVALID_INPUT", `no Mermaid diagram type found: start with a line like "flowchart TD" or "stateDiagram-v2". Supported: ${SUPPORTED}`);
  if (type !== "flowchart" && type !== "state") {
    throw new DiagramError("UNSUPPORTED_DIAGRAM", `'${type}' diagrams are not supported. Supported: ${SUPPORTED}. Draw it with edit_canvas (notes, shapes and connectors) instead.`);
  }
  let model;
  try {
    model = parse(text);
  } catch (e) {
    throw new DiagramError("INVALID_INPUT", `Mermaid syntax error: ${e instanceof Error ? e.message : String(e)}`);
  }
  return model.type === "flowchart" ? flowchartGraph(model) : stateGraph(model as never);
}

const up8 = (v: number) => Math.ceil(v / 8) * 8;

function nodeSize(n: Node): { w: number; h: number } {
  if (n.w !== undefined && n.h !== undefined) return { w: n.w, h: n.h };
  const px = LABEL_SIZES.m;
  const lines = n.label.split("\n");
  const widest = Math.max(...lines.map((l) => measureCanvasText(l || " ", px, 0).w));
  let w = Math.min(320, Math.max(96, snapUp(widest + 40)));
  const count = lines.reduce((s, l) => s + Math.max(1, Math.ceil(measureCanvasText(l || " ", px, 0).w / (w - 40))), 0);
  let h = Math.max(48, snapUp(count * px * 1.3 + 28));
  const scale: Partial<Record<Node["shape"], [number, number]>> = { diamond: [1.5, 1.6], ellipse: [1.25, 1.4], triangle: [1.4, 1.6] };
  const s = scale[n.shape];
  if (s) {
    w = up8(w * s[0]);
    h = up8(h * s[1]);
  }
  if (n.square) w = h = Math.max(w, h);
  return { w, h };
}

export interface DiagramResult {
  created: string[];
  frameIds: string[];
  nodeIds: Record<string, string>;
  trace: TraceEntry[];
  kind: string;
  detail: string;
  summary: string;
}

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** Draws the diagram on `doc` (a copy of the page document); `placeAt` answers the group's corner for its size. */
export function addCanvasDiagram(doc: Y.Doc, text: unknown, userId: string, placeAt: (size: { w: number; h: number }) => { x: number; y: number }): DiagramResult {
  let g: Graph;
  try {
    g = readDiagram(text);
  } catch (e) {
    if (e instanceof DiagramError) throw new CanvasOpError(e.code, e.message);
    throw e;
  }
  if (g.nodes.length === 0) throw new CanvasOpError("INVALID_INPUT", "the diagram has no nodes");
  if (g.nodes.length > MAX_LAYOUT_NODES) throw new CanvasOpError("INVALID_INPUT", `the diagram has ${g.nodes.length} nodes, at most ${MAX_LAYOUT_NODES} are supported`);
  const sizes = new Map(g.nodes.map((n) => [n.id, nodeSize(n)]));
  let layout;
  try {
    layout = layoutGraph(
      g.nodes.map((n) => ({ id: n.id, ...sizes.get(n.id)!, ...(n.group ? { parent: n.group } : {}) })),
      g.edges.filter((e) => sizes.has(e.from) && sizes.has(e.to)).map((e) => ({ from: e.from, to: e.to })),
      g.direction,
      { groups: g.groups.map((gr) => ({ id: gr.id, ...(gr.parent ? { parent: gr.parent } : {}) })) },
    );
  } catch (e) {
    if (e instanceof GraphLayoutError) throw new CanvasOpError("INVALID_INPUT", e.message);
    throw e;
  }
  const top = g.groups.filter((gr) => !gr.parent && layout.groups[gr.id]);
  const nested = g.groups.length - g.groups.filter((gr) => !gr.parent).length;
  // Frames keep room for their titles above.
  const boxes = [...Object.values(layout.nodes), ...top.map((gr) => ({ ...layout.groups[gr.id], y: layout.groups[gr.id].y - 32, h: layout.groups[gr.id].h + 32 }))];
  const minX = Math.min(...boxes.map((b) => b.x));
  const minY = Math.min(...boxes.map((b) => b.y));
  const w = Math.max(...boxes.map((b) => b.x + b.w)) - minX;
  const h = Math.max(...boxes.map((b) => b.y + b.h)) - minY;
  const at = placeAt({ w, h });
  const dx = at.x - minX;
  const dy = at.y - minY;
  const frames = top.map((gr) => {
    const r = layout.groups[gr.id];
    return { type: "frame" as const, title: gr.title, x: r.x + dx, y: r.y + dy, w: r.w, h: r.h };
  });
  const frameIds = insertCanvasElements(doc, frames, userId);
  const shapeEls = g.nodes.map((n) => {
    const r = layout.nodes[n.id];
    return {
      type: "shape" as const,
      shape: n.shape,
      label: n.label,
      x: r.x + dx,
      y: r.y + dy,
      w: r.w,
      h: r.h,
      ...(n.fill ? { fill: n.fill } : {}),
      ...(n.stroke ? { stroke: n.stroke } : {}),
      ...(n.strokeWidth ? { strokeWidth: n.strokeWidth } : {}),
      ...(n.strokeStyle ? { strokeStyle: n.strokeStyle } : {}),
    };
  });
  const shapeIds = insertCanvasElements(doc, shapeEls, userId);
  const nodeIds: Record<string, string> = {};
  g.nodes.forEach((n, i) => (nodeIds[n.id] = shapeIds[i]));
  top.forEach((gr, i) => (nodeIds[gr.id] = frameIds[i]));
  const connectors = g.edges
    .filter((e) => nodeIds[e.from] && nodeIds[e.to] && e.from !== e.to && shapeIds.includes(nodeIds[e.from]) && shapeIds.includes(nodeIds[e.to]))
    .map((e) => ({
      type: "connector" as const,
      mode: "elbow",
      from: { id: nodeIds[e.from] },
      to: { id: nodeIds[e.to] },
      startArrow: e.startArrow,
      endArrow: e.endArrow,
      stroke: e.stroke ?? "default",
      strokeWidth: e.strokeWidth ?? 2,
      strokeStyle: e.strokeStyle,
      label: e.label,
    }));
  const connectorIds = insertCanvasElements(doc, connectors as never, userId);
  const details = [plural(g.nodes.length, "node"), plural(connectorIds.length, "connector")];
  if (frameIds.length) details.push(`${plural(frameIds.length, "frame")} for subgraphs`);
  const notes = [...g.notes, ...(nested ? [`${nested} nested subgraph(s) were flattened into their outer frame`] : [])];
  const detail = details.join(", ");
  const kind = g.kind === "state" ? "state" : "flowchart";
  return {
    created: [...frameIds, ...shapeIds, ...connectorIds],
    frameIds,
    nodeIds,
    trace: [
      ...(frameIds.length ? [{ k: "add", ids: frameIds }] : []),
      { k: "add", ids: shapeIds },
      ...(connectorIds.length ? [{ k: "connect", ids: connectorIds }] : []),
    ],
    kind,
    detail,
    summary: `Drew a ${kind} diagram: ${detail}.${notes.length ? ` ${notes.join("; ")}.` : ""}`,
  };
}
