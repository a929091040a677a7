// Deleting elements; connectors attached to them keep their drawn ends as free ends.
import * as Y from "yjs";
import { CANVAS } from "@/content/origins";
import { portsAround, refreshBounds } from "../routing/bounds";
import { connectorEnds } from "../routing/geometry";
import { isAttached, NO_MEASURES, NOTE_FIELD_PREFIX, PAGE_NOTE_ID, type ConnectorElement, type MeasuredSizes } from "../types";
import { SurfaceView } from "../view";

/** Removes the elements (never the page note); answers the deleted ids. */
export function deleteCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  let deleted: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const gone = new Set([...ids].filter((id) => id !== PAGE_NOTE_ID && view.surface.has(id)));
    if (gone.size === 0) return;
    deleted = [...gone];
    const kept = new Map<string, ConnectorElement>();
    for (const id of gone) for (const c of view.connectorsAt(id)) if (!gone.has(c.id)) kept.set(c.id, c);
    const table = portsAround(view, kept.values());
    const now = Date.now();
    for (const c of kept.values()) {
      const { start, end } = connectorEnds(c, view.rectOf, table);
      const entry = view.surface.get(c.id) as Y.Map<unknown>;
      if (isAttached(c.from) && gone.has(c.from.id)) entry.set("from", { x: start.point.x, y: start.point.y });
      if (isAttached(c.to) && gone.has(c.to.id)) entry.set("to", { x: end.point.x, y: end.point.y });
      entry.set("updatedAt", now);
      view.invalidate(c.id);
    }
    for (const id of gone) {
      const el = view.get(id);
      if (el?.type === "note" && el.field.startsWith(NOTE_FIELD_PREFIX)) {
        const fragment = doc.getXmlFragment(el.field);
        if (fragment.length > 0) fragment.delete(0, fragment.length);
      }
      view.surface.delete(id);
      view.invalidate(id);
    }
    refreshBounds(view, [...kept.keys()], gone);
  }, CANVAS);
  return deleted;
}
