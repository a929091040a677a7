// Keeping the stored boxes of connectors current after a geometry change.
import * as Y from "yjs";
import { CANVAS } from "@/content/origins";
import { isFiniteNumber } from "../parse";
import { isAttached, NO_MEASURES, type ConnectorElement, type MeasuredSizes } from "../types";
import { SurfaceView } from "../view";
import { connectorEnds, connectorGeometry } from "./geometry";
import { connectorBox, connectorLabelBox } from "./label";
import { laneOffsets, portsForElements, type PortTable } from "./ports";
import { connectorSides, type ConnectorSides } from "./sides";

const BOX_TOLERANCE = 0.01;

function connectorsAround(view: SurfaceView, ids: Iterable<string>): Map<string, ConnectorElement> {
  const out = new Map<string, ConnectorElement>();
  for (const id of ids) {
    const el = view.get(id);
    if (el?.type === "connector") out.set(id, el);
    for (const c of view.connectorsAt(id)) out.set(c.id, c);
  }
  return out;
}

/** The ends of the given connectors and the ports and lane offsets around them. */
export function portsAround(
  view: SurfaceView,
  connectors: Iterable<ConnectorElement>,
  sides: Map<string, ConnectorSides> = new Map(),
): PortTable {
  const list = [...connectors];
  const elements = new Set<string>();
  for (const c of list) for (const end of [c.from, c.to]) if (isAttached(end) && view.get(end.id)) elements.add(end.id);
  const sidesOf = (c: ConnectorElement) => {
    let s = sides.get(c.id);
    if (!s) sides.set(c.id, (s = connectorSides(c, view.rectOf)));
    return s;
  };
  const ports = portsForElements(elements, view.connectorsAt, view.rectOf, view.shapeOf, sidesOf);
  return { ports, lanes: laneOffsets(list, view.rectOf) };
}

/**
 * Re-routes the connectors around the changed elements (the connectors
 * touching them, then every connector sharing an element with those) and
 * writes their boxes where they moved. Runs inside the caller's transaction.
 */
export function refreshBounds(view: SurfaceView, changed: Iterable<string>, extra: Iterable<string> = []): string[] {
  const changedSet = new Set(changed);
  const direct = connectorsAround(view, [...changedSet, ...extra]);
  const reroute = new Map(direct);
  const ends = new Set<string>();
  for (const c of direct.values()) for (const end of [c.from, c.to]) if (isAttached(end)) ends.add(end.id);
  for (const id of ends) for (const other of view.connectorsAt(id)) reroute.set(other.id, other);
  // An end whose element is gone stays where it was drawn.
  for (const c of direct.values()) {
    const gone = (["from", "to"] as const).filter((k) => {
      const end = c[k];
      return isAttached(end) && !view.get(end.id);
    });
    if (gone.length === 0) continue;
    const { start, end } = connectorEnds(c, view.rectOf);
    const entry = view.surface.get(c.id) as Y.Map<unknown>;
    for (const k of gone) {
      const p = k === "from" ? start.point : end.point;
      entry.set(k, { x: p.x, y: p.y });
    }
    view.invalidate(c.id);
    const fresh = view.get(c.id);
    if (fresh?.type === "connector") reroute.set(c.id, fresh);
  }
  const sides = new Map<string, ConnectorSides>();
  const table = portsAround(view, reroute.values(), sides);
  const written: string[] = [];
  const now = Date.now();
  for (const c of reroute.values()) {
    const g = connectorGeometry(c, view.rectOf, table, sides.get(c.id));
    const box = connectorBox(g, connectorLabelBox(g, c.label, c.labelSize, c.labelPos));
    const entry = view.surface.get(c.id) as Y.Map<unknown>;
    let wrote = false;
    for (const key of ["x", "y", "w", "h"] as const) {
      const stored = entry.get(key);
      if (!isFiniteNumber(stored) || Math.abs(stored - box[key]) > BOX_TOLERANCE) {
        entry.set(key, box[key]);
        wrote = true;
      }
    }
    if (!wrote) continue;
    if (changedSet.has(c.id)) entry.set("updatedAt", now);
    view.invalidate(c.id);
    written.push(c.id);
  }
  return written;
}

/** Writes the stored boxes of the connectors around the changed elements; answers the connectors written. */
export function refreshConnectorBounds(
  doc: Y.Doc,
  changedIds: Iterable<string>,
  measured: MeasuredSizes = NO_MEASURES,
  extraIds: Iterable<string> = [],
): string[] {
  let out: string[] = [];
  doc.transact(() => {
    out = refreshBounds(new SurfaceView(doc, measured), changedIds, extraIds);
  }, CANVAS);
  return out;
}
