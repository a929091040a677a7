// Where connector ends sit on a side shared by several ends, and how parallel connectors spread.
import { rectCenter } from "../geometry";
import { shapeOutline } from "../shapes";
import { isAttached, type ConnectorElement, type Point, type Rect, type ShapeKind, type Side } from "../types";
import { connectorSides, endFallbackPoint, type ConnectorSides, type RectOf } from "./sides";

export type ShapeOf = (id: string) => ShapeKind | undefined;

export interface Port {
  side: Side;
  point: Point;
  index: number;
  count: number;
}

export interface PortTable {
  /** Keyed by connector id, ":" and "from" or "to". */
  ports: Map<string, Port>;
  /** Connector id to its signed offset among parallel connectors. */
  lanes: Map<string, number>;
}

export const LANE_STEP = 12;

// The keys of each connector's two ends, made once: routing looks ports up many times a frame while a
// connected element is dragged, and a key built anew is hashed anew at every lookup.
const portKeys = new Map<string, [string, string]>();
const PORT_KEYS_KEPT = 100000;

export const portKey = (connectorId: string, which: "from" | "to"): string => {
  let keys = portKeys.get(connectorId);
  if (!keys) {
    if (portKeys.size >= PORT_KEYS_KEPT) portKeys.clear();
    portKeys.set(connectorId, (keys = [`${connectorId}:from`, `${connectorId}:to`]));
  }
  return which === "from" ? keys[0] : keys[1];
};

interface EndEntry {
  key: string;
  side: Side;
  pos: number;
  cid: string;
  which: 0 | 1;
}

/** The point the other end of a connector stands for when placing ports. */
function otherEndPoint(c: ConnectorElement, other: "from" | "to", rectOf: RectOf): Point {
  const end = c[other];
  if (isAttached(end)) {
    const box = rectOf(end.id);
    if (box) return rectCenter(box);
  }
  return endFallbackPoint(c, other);
}

/** Adds the connector's ends attached to present elements (optionally only some elements) to per-element lists. */
export function collectEnds(
  c: ConnectorElement,
  sides: ConnectorSides,
  rectOf: RectOf,
  into: Map<string, EndEntry[]>,
  only?: string,
): void {
  for (const which of ["from", "to"] as const) {
    const end = c[which];
    const side = sides[which];
    if (!isAttached(end) || side === undefined || (only !== undefined && end.id !== only)) continue;
    if (!rectOf(end.id)) continue;
    const p = otherEndPoint(c, which === "from" ? "to" : "from", rectOf);
    let list = into.get(end.id);
    if (!list) into.set(end.id, (list = []));
    list.push({
      key: portKey(c.id, which),
      side,
      pos: side === "top" || side === "bottom" ? p.x : p.y,
      cid: c.id,
      which: which === "from" ? 0 : 1,
    });
  }
}

function ellipseInward(r: Rect, side: Side, p: Point): Point | undefined {
  const rx = r.w / 2;
  const ry = r.h / 2;
  const cx = r.x + rx;
  const cy = r.y + ry;
  if (rx <= 0 || ry <= 0) return undefined;
  if (side === "top" || side === "bottom") {
    const t = 1 - ((p.x - cx) / rx) ** 2;
    if (t < 0) return undefined;
    const dy = ry * Math.sqrt(t);
    return { x: p.x, y: side === "top" ? cy - dy : cy + dy };
  }
  const t = 1 - ((p.y - cy) / ry) ** 2;
  if (t < 0) return undefined;
  const dx = rx * Math.sqrt(t);
  return { x: side === "left" ? cx - dx : cx + dx, y: p.y };
}

function polygonInward(poly: readonly Point[], side: Side, p: Point): Point | undefined {
  const vertical = side === "top" || side === "bottom";
  let best: number | undefined;
  for (let i = 0; i < poly.length; i++) {
    const a = poly[i];
    const b = poly[(i + 1) % poly.length];
    // The edge's meeting with the line through p perpendicular to the side.
    const [ua, ub, va, vb, u] = vertical ? [a.x, b.x, a.y, b.y, p.x] : [a.y, b.y, a.x, b.x, p.y];
    if (u < Math.min(ua, ub) || u > Math.max(ua, ub) || ua === ub) continue;
    const v = va + ((u - ua) / (ub - ua)) * (vb - va);
    const better = side === "top" || side === "left" ? best === undefined || v < best : best === undefined || v > best;
    if (better) best = v;
  }
  if (best === undefined) return undefined;
  return vertical ? { x: p.x, y: best } : { x: best, y: p.y };
}

/** Places one element's ends along its sides. */
export function placeEnds(entries: EndEntry[], rect: Rect, shape: ShapeKind | undefined, out: Map<string, Port>): void {
  const bySide = new Map<Side, EndEntry[]>();
  for (const e of entries) {
    let list = bySide.get(e.side);
    if (!list) bySide.set(e.side, (list = []));
    list.push(e);
  }
  for (const [side, list] of bySide) {
    list.sort((a, b) => a.pos - b.pos || (a.cid < b.cid ? -1 : a.cid > b.cid ? 1 : 0) || a.which - b.which);
    const n = list.length;
    const curved = n > 1 && (shape === "ellipse" || shape === "diamond" || shape === "triangle");
    const outline = curved && shape !== "ellipse" ? shapeOutline(shape!, rect) : undefined;
    list.forEach((e, k) => {
      const f = 0.25 + (0.5 * (k + 0.5)) / n;
      let point: Point;
      if (side === "top") point = { x: rect.x + f * rect.w, y: rect.y };
      else if (side === "bottom") point = { x: rect.x + f * rect.w, y: rect.y + rect.h };
      else if (side === "left") point = { x: rect.x, y: rect.y + f * rect.h };
      else point = { x: rect.x + rect.w, y: rect.y + f * rect.h };
      if (curved) {
        const inward = outline ? polygonInward(outline, side, point) : ellipseInward(rect, side, point);
        if (inward) point = inward;
      }
      out.set(e.key, { side, point, index: k, count: n });
    });
  }
}

/** Offsets of connectors sharing both elements: (i − (n − 1) / 2) × 12 in id order. */
export function laneOffsets(connectors: Iterable<ConnectorElement>, rectOf: RectOf, out = new Map<string, number>()): Map<string, number> {
  const groups = new Map<string, string[]>();
  for (const c of connectors) {
    if (!isAttached(c.from) || !isAttached(c.to)) continue;
    if (!rectOf(c.from.id) || !rectOf(c.to.id)) continue;
    const a = c.from.id;
    const b = c.to.id;
    const key = a <= b ? `${a}\u0000${b}` : `${b}\u0000${a}`;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = []));
    g.push(c.id);
  }
  for (const g of groups.values()) {
    if (g.length < 2) continue;
    g.sort();
    g.forEach((id, i) => out.set(id, (i - (g.length - 1) / 2) * LANE_STEP));
  }
  return out;
}

/** The port table and lane offsets of a set of connectors. */
export function computePorts(connectors: Iterable<ConnectorElement>, rectOf: RectOf, shapeOf: ShapeOf): PortTable {
  const steps = computePortsInSteps(connectors, rectOf, shapeOf);
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/**
 * `computePorts` yielding after every `every` connectors read and every `every` elements placed, so a
 * big board's ports can be built across several frames.
 */
export function* computePortsInSteps(
  connectors: Iterable<ConnectorElement>,
  rectOf: RectOf,
  shapeOf: ShapeOf,
  every = Number.POSITIVE_INFINITY,
): Generator<void, PortTable, void> {
  const list = [...connectors];
  const byElement = new Map<string, EndEntry[]>();
  let n = 0;
  for (const c of list) {
    collectEnds(c, connectorSides(c, rectOf), rectOf, byElement);
    if (++n % every === 0) yield;
  }
  const ports = new Map<string, Port>();
  for (const [id, entries] of byElement) {
    placeEnds(entries, rectOf(id)!, shapeOf(id), ports);
    if (++n % every === 0) yield;
  }
  return { ports, lanes: laneOffsets(list, rectOf) };
}

/** The ports of some elements, each over all connectors attached to it. */
export function portsForElements(
  elementIds: Iterable<string>,
  connectorsAt: (id: string) => Iterable<ConnectorElement>,
  rectOf: RectOf,
  shapeOf: ShapeOf,
  sidesOf: (c: ConnectorElement) => ConnectorSides,
  out: Map<string, Port> = new Map(),
): Map<string, Port> {
  const local = new Map<string, EndEntry[]>();
  for (const id of elementIds) {
    const rect = rectOf(id);
    if (!rect) continue;
    for (const c of connectorsAt(id)) collectEnds(c, sidesOf(c), rectOf, local, id);
    const entries = local.get(id);
    if (entries) placeEnds(entries, rect, shapeOf(id), out);
    local.delete(id);
  }
  return out;
}
