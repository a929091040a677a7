// Box and shape lookups over a list of elements, with the ports of its connectors.
import { computePorts } from "../routing/ports";
import type { CanvasElement, ConnectorElement, Rect } from "../types";

export function boardOf(els: CanvasElement[]) {
  const byId = new Map(els.map((e) => [e.id, e]));
  const rectOf = (id: string): Rect | undefined => {
    const e = byId.get(id);
    return e ? { x: e.x, y: e.y, w: e.w, h: e.h } : undefined;
  };
  const shapeOf = (id: string) => {
    const e = byId.get(id);
    return e?.type === "shape" ? e.shape : undefined;
  };
  const connectors = els.filter((e): e is ConnectorElement => e.type === "connector");
  return { rectOf, shapeOf, ports: computePorts(connectors, rectOf, shapeOf) };
}
