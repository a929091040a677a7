// The path of an elbow connector through its manual lanes.
import { rectCenter } from "../geometry";
import type { Lane, Point } from "../types";
import { simplifyPath, stubLength, stubPoint, type ElbowEnd } from "./elbow";

export const LANE_DETOUR = 32;
export const LANE_TOLERANCE = 0.01;

function crossing(a: Lane, b: Lane): Point {
  return a.d === "v" ? { x: a.at, y: b.at } : { x: b.at, y: a.at };
}

/** The points joining a stub point to a lane, going round the element when the lane lies behind it. */
function joinLane(stub: Point, end: ElbowEnd, lane: Lane, next: Point): Point[] {
  const target = lane.d === "h" ? { x: stub.x, y: lane.at } : { x: lane.at, y: stub.y };
  const along = (target.x - stub.x) * end.dir.x + (target.y - stub.y) * end.dir.y;
  const box = end.box;
  if (along >= -LANE_TOLERANCE || !box) return [target];
  const c = rectCenter(box);
  if (end.dir.y === 0) {
    const y = next.y < c.y ? box.y - LANE_DETOUR : box.y + box.h + LANE_DETOUR;
    return [{ x: stub.x, y }, lane.d === "v" ? { x: lane.at, y } : { x: stub.x, y: lane.at }];
  }
  const x = next.x < c.x ? box.x - LANE_DETOUR : box.x + box.w + LANE_DETOUR;
  return [{ x, y: stub.y }, lane.d === "h" ? { x, y: lane.at } : { x: lane.at, y: stub.y }];
}

/** The path through manual lanes between two ends. */
export function manualLanePath([a, b]: [ElbowEnd, ElbowEnd], lanes: readonly Lane[]): Point[] {
  if (lanes.length === 0) return [a.point, b.point];
  const len = stubLength(a, b);
  const s1 = stubPoint(a, len);
  const s2 = stubPoint(b, len);
  const corners: Point[] = [];
  for (let i = 0; i + 1 < lanes.length; i++) corners.push(crossing(lanes[i], lanes[i + 1]));
  const joinStart = joinLane(s1, a, lanes[0], corners[0] ?? s2);
  const joinEnd = joinLane(s2, b, lanes[lanes.length - 1], corners[corners.length - 1] ?? s1);
  return simplifyPath([a.point, s1, ...joinStart, ...corners, ...joinEnd.reverse(), s2, b.point]);
}
