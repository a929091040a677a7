// Dragging a segment of an elbow connector into a manual lane, and snapping it.
import { rectCenter } from "../geometry";
import { isAttached, MAX_LANES, type ConnectorElement, type Lane, type ManualRoute, type Point } from "../types";
import { automaticElbowPath, connectorGeometry, elbowEnds } from "./geometry";
import { LANE_TOLERANCE, manualLanePath } from "./lanePath";
import type { PortTable } from "./ports";
import { connectorSides, routeEligible, type RectOf } from "./sides";

function orientation(p: Point, q: Point): "h" | "v" {
  return Math.abs(p.y - q.y) <= Math.abs(p.x - q.x) ? "h" : "v";
}

function samePath(a: readonly Point[], b: readonly Point[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (Math.abs(a[i].x - b[i].x) > LANE_TOLERANCE || Math.abs(a[i].y - b[i].y) > LANE_TOLERANCE) return false;
  }
  return true;
}

/**
 * The route after moving segment `k` of the current path to coordinate `c`:
 * a new manual route, or undefined when the path is back on its automatic place.
 * When nothing can change, the current route is answered.
 */
export function dragConnectorSegment(
  connector: ConnectorElement,
  rectOf: RectOf,
  ports: PortTable,
  k: number,
  c: number,
): ManualRoute | undefined {
  const current = connector.route;
  if (!routeEligible(connector, rectOf) || !Number.isFinite(c) || !Number.isInteger(k)) return current;
  const path = connectorGeometry(connector, rectOf, ports).points;
  if (k < 0 || k > path.length - 2) return current;
  const lanes: Lane[] = [];
  for (let i = 1; i < path.length - 2; i++) {
    const d = orientation(path[i], path[i + 1]);
    lanes.push({ d, at: d === "h" ? path[i].y : path[i].x });
  }
  const d = orientation(path[k], path[k + 1]);
  if (k === 0) lanes.unshift({ d, at: c });
  else if (k === path.length - 2) lanes.push({ d, at: c });
  else lanes[k - 1] = { d: lanes[k - 1].d, at: c };
  for (let found = true; found; ) {
    found = false;
    for (let i = 1; i + 1 < lanes.length; i++) {
      if (Math.abs(lanes[i - 1].at - lanes[i + 1].at) <= LANE_TOLERANCE) {
        lanes.splice(i, 2);
        found = true;
        break;
      }
    }
  }
  if (lanes.length > MAX_LANES || lanes.length === 0) return current;
  for (let i = 1; i < lanes.length; i++) if (lanes[i].d === lanes[i - 1].d) return current;
  const sides = connectorSides(connector, rectOf);
  const manual = manualLanePath(elbowEnds(connector, rectOf, ports, sides), lanes);
  const auto = automaticElbowPath({ ...connector, route: undefined }, rectOf, ports);
  if (samePath(manual, auto)) return undefined;
  return { lanes, ...(sides.from ? { from: sides.from } : {}), ...(sides.to ? { to: sides.to } : {}) };
}

/** The orientation of segment `k` and the coordinates it may snap to. */
export function segmentSnapTargets(
  connector: ConnectorElement,
  rectOf: RectOf,
  ports: PortTable,
  k: number,
): { d: "h" | "v"; targets: number[] } | undefined {
  const path = connectorGeometry(connector, rectOf, ports).points;
  if (!Number.isInteger(k) || k < 0 || k > path.length - 2) return undefined;
  const d = orientation(path[k], path[k + 1]);
  const pick = (p: Point) => (d === "v" ? p.x : p.y);
  const targets = [pick(path[0]), pick(path[path.length - 1])];
  for (const end of [connector.from, connector.to]) {
    const box = isAttached(end) ? rectOf(end.id) : undefined;
    if (box) targets.push(pick(rectCenter(box)));
  }
  for (let i = 1; i < path.length - 2; i++) {
    if (i !== k && orientation(path[i], path[i + 1]) === d) targets.push(pick(path[i]));
  }
  return { d, targets };
}

/** The nearest target within the threshold (of equally near ones the last listed), else the value. */
export function snapToTarget(value: number, targets: readonly number[], threshold: number): number {
  let best = value;
  let bestD = Infinity;
  for (const t of targets) {
    const dd = Math.abs(t - value);
    if (dd <= threshold && dd <= bestD) {
      bestD = dd;
      best = t;
    }
  }
  return best;
}
