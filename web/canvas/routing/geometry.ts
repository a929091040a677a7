// The drawn path of a connector: end points, straight, curve and elbow polylines, end directions.
import { isAttached, type ConnectorElement, type Point, type Side } from "../types";
import { rectCenter } from "../geometry";
import { autoElbow, type ElbowEnd } from "./elbow";
import { manualLanePath } from "./lanePath";
import { portKey, type PortTable } from "./ports";
import { connectorSides, endBox, endFallbackPoint, routeEligible, sideMidpoint, SIDE_VECTORS, type ConnectorSides, type RectOf } from "./sides";

export interface EndInfo {
  point: Point;
  side?: Side;
}

export interface ConnectorGeometry {
  start: Point;
  end: Point;
  /** The polyline; for a curve, 33 samples of it. */
  points: Point[];
  /** A curve's four Bézier control points. */
  curve?: [Point, Point, Point, Point];
  /** Unit vectors pointing away from the path at each end. */
  startDir: Point;
  endDir: Point;
}

export const EMPTY_PORTS: PortTable = { ports: new Map(), lanes: new Map() };

export const CURVE_SEGMENTS = 32;

function endInfo(c: ConnectorElement, which: "from" | "to", sides: ConnectorSides, rectOf: RectOf, ports: PortTable): EndInfo {
  const end = c[which];
  const box = endBox(end, rectOf);
  if (!box) return { point: endFallbackPoint(c, which) };
  const side = sides[which];
  if (!side) return { point: rectCenter(box) };
  const port = ports.ports.get(portKey(c.id, which));
  return { point: port && port.side === side ? port.point : sideMidpoint(box, side), side };
}

export function connectorEnds(
  c: ConnectorElement,
  rectOf: RectOf,
  ports: PortTable = EMPTY_PORTS,
  sides: ConnectorSides = connectorSides(c, rectOf),
): { start: EndInfo; end: EndInfo } {
  return { start: endInfo(c, "from", sides, rectOf, ports), end: endInfo(c, "to", sides, rectOf, ports) };
}

/** The outward vector of a side, or the dominant axis from `from` towards `to`. */
export function endDirection(side: Side | undefined, from: Point, to: Point): Point {
  if (side) return SIDE_VECTORS[side];
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (Math.abs(dx) >= Math.abs(dy)) return { x: dx < 0 ? -1 : 1, y: 0 };
  return { x: 0, y: dy < 0 ? -1 : 1 };
}

function unit(from: Point, to: Point): Point {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const len = Math.hypot(dx, dy);
  return len === 0 ? { x: 1, y: 0 } : { x: dx / len, y: dy / len };
}

/** Both ends as the orthogonal router sees them. */
export function elbowEnds(
  c: ConnectorElement,
  rectOf: RectOf,
  ports: PortTable = EMPTY_PORTS,
  sides: ConnectorSides = connectorSides(c, rectOf),
): [ElbowEnd, ElbowEnd] {
  const { start, end } = connectorEnds(c, rectOf, ports, sides);
  const a: ElbowEnd = { point: start.point, dir: endDirection(start.side, start.point, end.point) };
  const b: ElbowEnd = { point: end.point, dir: endDirection(end.side, end.point, start.point) };
  const boxA = endBox(c.from, rectOf);
  const boxB = endBox(c.to, rectOf);
  if (boxA) a.box = boxA;
  if (boxB) b.box = boxB;
  return [a, b];
}

function bezier(p: [Point, Point, Point, Point], t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return { x: a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, y: a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y };
}

/** The automatic elbow path, ignoring any manual route. */
export function automaticElbowPath(c: ConnectorElement, rectOf: RectOf, ports: PortTable, sides?: ConnectorSides): Point[] {
  const [a, b] = elbowEnds(c, rectOf, ports, sides);
  const path = autoElbow(a, b, ports.lanes.get(c.id) ?? 0);
  return path.length >= 2 ? path : [a.point, b.point];
}

/** The connector's path; `sides` may pass in the connector's `connectorSides` when already known. */
export function connectorGeometry(
  c: ConnectorElement,
  rectOf: RectOf,
  ports: PortTable = EMPTY_PORTS,
  sides: ConnectorSides = connectorSides(c, rectOf),
): ConnectorGeometry {
  const { start: s, end: e } = connectorEnds(c, rectOf, ports, sides);
  const start = s.point;
  const end = e.point;
  const startDir0 = endDirection(s.side, start, end);
  const endDir0 = endDirection(e.side, end, start);
  if (c.mode === "curve") {
    const L = Math.max(30, 0.4 * Math.hypot(end.x - start.x, end.y - start.y));
    const o = ports.lanes.get(c.id) ?? 0;
    let shift = { x: 0, y: 0 };
    if (o !== 0 && isAttached(c.from) && isAttached(c.to)) {
      const len = Math.hypot(end.x - start.x, end.y - start.y);
      if (len > 0) {
        const u = { x: (end.x - start.x) / len, y: (end.y - start.y) / len };
        const sg = c.from.id <= c.to.id ? 1 : -1;
        shift = { x: -u.y * o * sg, y: u.x * o * sg };
      }
    }
    const curve: [Point, Point, Point, Point] = [
      start,
      { x: start.x + startDir0.x * L + shift.x, y: start.y + startDir0.y * L + shift.y },
      { x: end.x + endDir0.x * L + shift.x, y: end.y + endDir0.y * L + shift.y },
      end,
    ];
    const points: Point[] = [];
    for (let i = 0; i <= CURVE_SEGMENTS; i++) points.push(bezier(curve, i / CURVE_SEGMENTS));
    return { start, end, points, curve, startDir: unit(curve[1], start), endDir: unit(curve[2], end) };
  }
  let points: Point[];
  if (c.mode === "straight") points = [start, end];
  else if (c.route && routeEligible(c, rectOf)) {
    points = manualLanePath(elbowEnds(c, rectOf, ports, sides), c.route.lanes);
    if (points.length < 2) points = [start, end];
  } else points = automaticElbowPath(c, rectOf, ports, sides);
  return {
    start,
    end,
    points,
    startDir: unit(points[1], start),
    endDir: unit(points[points.length - 2], end),
  };
}
