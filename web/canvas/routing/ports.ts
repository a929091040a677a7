// Where connector ends sit on a side shared by several ends, and how parallel connectors spread.
import { shapeOutline } from "../shapes";
import { isAttached, SIDES, type ConnectorElement, type Point, type Rect, type ShapeKind, type Side } from "../types";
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

/** Where along a side the other end of a connector stands when placing ports: its x on top and bottom, else its y. */
function otherEndPos(c: ConnectorElement, other: "from" | "to", side: Side, rectOf: RectOf): number {
  const end = c[other];
  const across = side === "top" || side === "bottom";
  if (isAttached(end)) {
    const box = rectOf(end.id);
    if (box) return across ? box.x + box.w / 2 : box.y + box.h / 2;
  }
  const p = endFallbackPoint(c, other);
  return across ? p.x : p.y;
}

function endEntry(c: ConnectorElement, which: "from" | "to", side: Side, rectOf: RectOf): EndEntry {
  return { key: portKey(c.id, which), side, pos: otherEndPos(c, which === "from" ? "to" : "from", side, rectOf), cid: c.id, which: which === "from" ? 0 : 1 };
}

/** Adds the connector's ends attached to present elements to per-element lists. */
export function collectEnds(c: ConnectorElement, sides: ConnectorSides, rectOf: RectOf, into: Map<string, EndEntry[]>): void {
  for (const which of ["from", "to"] as const) {
    const end = c[which];
    const side = sides[which];
    if (!isAttached(end) || side === undefined || !rectOf(end.id)) continue;
    let list = into.get(end.id);
    if (!list) into.set(end.id, (list = []));
    list.push(endEntry(c, which, side, rectOf));
  }
}

/** Adds the connector's ends on the (present) element `id` to the list. */
function endsOn(c: ConnectorElement, sides: ConnectorSides, rectOf: RectOf, id: string, into: EndEntry[]): void {
  const { from, to } = c;
  if (sides.from !== undefined && isAttached(from) && from.id === id) into.push(endEntry(c, "from", sides.from, rectOf));
  if (sides.to !== undefined && isAttached(to) && to.id === id) into.push(endEntry(c, "to", sides.to, rectOf));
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

const byPos = (a: EndEntry, b: EndEntry): number => a.pos - b.pos || (a.cid < b.cid ? -1 : a.cid > b.cid ? 1 : 0) || a.which - b.which;

/** Places one element's ends along its sides. */
export function placeEnds(entries: readonly EndEntry[], rect: Rect, shape: ShapeKind | undefined, out: Map<string, Port>): void {
  const bySide: Record<Side, EndEntry[] | undefined> = { top: undefined, right: undefined, bottom: undefined, left: undefined };
  for (const e of entries) (bySide[e.side] ??= []).push(e);
  for (const side of SIDES) {
    const list = bySide[side];
    if (!list) continue;
    if (list.length > 1) list.sort(byPos);
    const n = list.length;
    const curved = n > 1 && (shape === "ellipse" || shape === "diamond" || shape === "triangle");
    const outline = curved && shape !== "ellipse" ? shapeOutline(shape!, rect) : undefined;
    for (let k = 0; k < n; k++) {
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
      out.set(list[k].key, { side, point, index: k, count: n });
    }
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
  const entries: EndEntry[] = [];
  for (const id of elementIds) {
    const rect = rectOf(id);
    if (!rect) continue;
    entries.length = 0;
    for (const c of connectorsAt(id)) endsOn(c, sidesOf(c), rectOf, id, entries);
    if (entries.length > 0) placeEnds(entries, rect, shapeOf(id), out);
  }
  return out;
}
