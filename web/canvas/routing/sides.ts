// Which side of an element each connector end leaves from.
import { rectCenter } from "../geometry";
import { isAttached, type ConnectorElement, type ConnectorEnd, type Point, type Rect, type Side } from "../types";

export type RectOf = (id: string) => Rect | undefined;

export const SIDE_VECTORS: Readonly<Record<Side, Point>> = {
  top: { x: 0, y: -1 },
  right: { x: 1, y: 0 },
  bottom: { x: 0, y: 1 },
  left: { x: -1, y: 0 },
};

export const OPPOSITE: Readonly<Record<Side, Side>> = { top: "bottom", bottom: "top", left: "right", right: "left" };

const SIDE_ORDER: readonly Side[] = ["top", "right", "bottom", "left"];

export function sideMidpoint(r: Rect, side: Side): Point {
  switch (side) {
    case "top":
      return { x: r.x + r.w / 2, y: r.y };
    case "bottom":
      return { x: r.x + r.w / 2, y: r.y + r.h };
    case "left":
      return { x: r.x, y: r.y + r.h / 2 };
    case "right":
      return { x: r.x + r.w, y: r.y + r.h / 2 };
  }
}

export interface ConnectorSides {
  from?: Side;
  to?: Side;
}

/** Whether a manual route counts: elbow mode, both ends attached to present elements. */
export function routeEligible(c: ConnectorElement, rectOf: RectOf): boolean {
  return (
    c.mode === "elbow" &&
    isAttached(c.from) &&
    isAttached(c.to) &&
    rectOf(c.from.id) !== undefined &&
    rectOf(c.to.id) !== undefined
  );
}

/**
 * The point an end stands for when it has no element box: a free end's own
 * point; an end whose element is missing, a corner of the stored box
 * (top-left for the start, bottom-right for the end).
 */
export function endFallbackPoint(c: ConnectorElement, which: "from" | "to"): Point {
  const end = c[which];
  if (!isAttached(end)) return { x: end.x, y: end.y };
  return which === "from" ? { x: c.x, y: c.y } : { x: c.x + c.w, y: c.y + c.h };
}

/** The box of an end attached to a present element, else undefined. */
export function endBox(end: ConnectorEnd, rectOf: RectOf): Rect | undefined {
  return isAttached(end) ? rectOf(end.id) : undefined;
}

function nearestSide(r: Rect, target: Point): Side {
  let best: Side = "top";
  let bestD = Infinity;
  for (const side of SIDE_ORDER) {
    const m = sideMidpoint(r, side);
    const d = Math.hypot(m.x - target.x, m.y - target.y);
    if (d < bestD) {
      bestD = d;
      best = side;
    }
  }
  return best;
}

/** The sides of a start box A and an end box B when neither is given. */
export function pairSides(a: Rect, b: Rect): { from: Side; to: Side } {
  const hGap = Math.max(b.x - (a.x + a.w), a.x - (b.x + b.w));
  const vGap = Math.max(b.y - (a.y + a.h), a.y - (b.y + b.h));
  const ca = rectCenter(a);
  const cb = rectCenter(b);
  if (hGap < 0 && vGap < 0) return { from: nearestSide(a, cb), to: nearestSide(b, ca) };
  if (hGap >= vGap) return cb.x >= ca.x ? { from: "right", to: "left" } : { from: "left", to: "right" };
  return cb.y >= ca.y ? { from: "bottom", to: "top" } : { from: "top", to: "bottom" };
}

/** Whether box b lies wholly beyond the given side of box a. */
function beyond(a: Rect, side: Side, b: Rect): boolean {
  switch (side) {
    case "right":
      return b.x >= a.x + a.w;
    case "left":
      return b.x + b.w <= a.x;
    case "bottom":
      return b.y >= a.y + a.h;
    case "top":
      return b.y + b.h <= a.y;
  }
}

function automaticSides(c: ConnectorElement, rectOf: RectOf): ConnectorSides {
  const boxFrom = endBox(c.from, rectOf);
  const boxTo = endBox(c.to, rectOf);
  const pointBox = (which: "from" | "to"): Rect => {
    const p = endFallbackPoint(c, which);
    return { x: p.x, y: p.y, w: 0, h: 0 };
  };
  const a = boxFrom ?? pointBox("from");
  const b = boxTo ?? pointBox("to");
  const givenFrom = boxFrom && isAttached(c.from) ? c.from.side : undefined;
  const givenTo = boxTo && isAttached(c.to) ? c.to.side : undefined;
  let from = givenFrom;
  let to = givenTo;
  if (boxFrom && boxTo && (givenFrom === undefined) !== (givenTo === undefined)) {
    if (givenFrom) to = beyond(a, givenFrom, b) ? OPPOSITE[givenFrom] : pairSides(a, b).to;
    else if (givenTo) from = beyond(b, givenTo, a) ? OPPOSITE[givenTo] : pairSides(b, a).to;
  } else if (from === undefined || to === undefined) {
    const pair = pairSides(a, b);
    from ??= pair.from;
    to ??= pair.to;
  }
  const out: ConnectorSides = {};
  if (boxFrom) out.from = from;
  if (boxTo) out.to = to;
  return out;
}

/** The side each attached end uses; free ends and ends of missing elements have none. */
export function connectorSides(c: ConnectorElement, rectOf: RectOf): ConnectorSides {
  const auto = automaticSides(c, rectOf);
  if (!c.route || !routeEligible(c, rectOf)) return auto;
  const given = (end: ConnectorEnd) => (isAttached(end) ? end.side : undefined);
  return {
    from: given(c.from) ?? c.route.from ?? auto.from,
    to: given(c.to) ?? c.route.to ?? auto.to,
  };
}
