// Duplicating elements: frames bring their children, connectors follow the copies, notes clone their blocks.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { CANVAS } from "@/content/origins";
import { withFrameChildren } from "../geometry";
import { LayerKeys, layerOf } from "../layers";
import { compareDrawing, readCanvasElements } from "../parse";
import { refreshBounds } from "../routing/bounds";
import {
  isAttached,
  NO_MEASURES,
  NOTE_FIELD_PREFIX,
  PAGE_NOTE_ID,
  type CanvasElement,
  type ConnectorEnd,
  type MeasuredSizes,
  type Point,
} from "../types";
import { SurfaceView } from "../view";
import { entryFields, newEntry } from "./fields";

/** Copies every element of a fragment into another, each block container under a new id. */
export function cloneBlocks(from: Y.XmlFragment, to: Y.XmlFragment): void {
  const copies = from.toArray().map((node) => (node as Y.XmlElement | Y.XmlText).clone());
  if (copies.length === 0) return;
  to.insert(to.length, copies);
  const renew = (node: Y.XmlElement | Y.XmlFragment) => {
    for (const child of node.toArray()) {
      if (!(child instanceof Y.XmlElement)) continue;
      if (child.nodeName === "blockContainer") child.setAttribute("id", newId());
      renew(child);
    }
  };
  renew(to);
}

/**
 * Copies the elements (plus the children of given frames) by the offset, above
 * everything in their layers; answers the new ids in drawing order.
 */
export function duplicateCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  userId: string,
  offset: Point = { x: 24, y: 24 },
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  const dx = Number.isFinite(offset.x) ? offset.x : 24;
  const dy = Number.isFinite(offset.y) ? offset.y : 24;
  let created: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const all = readCanvasElements(doc);
    const set = withFrameChildren(all, ids, measured);
    set.delete(PAGE_NOTE_ID);
    if (set.size === 0) return;
    const sources = [...set.values()].sort(compareDrawing);
    const copyId = new Map(sources.map((el) => [el.id, newId()]));
    const keys = new LayerKeys(all);
    const now = Date.now();
    const shiftEnd = (end: ConnectorEnd): ConnectorEnd => {
      if (!isAttached(end)) return { x: end.x + dx, y: end.y + dy };
      const to = copyId.get(end.id);
      return to ? { ...end, id: to } : { ...end };
    };
    for (const src of sources) {
      const id = copyId.get(src.id)!;
      const fields = entryFields(view.surface.get(src.id) as Y.Map<unknown>);
      fields.x = src.x + dx;
      fields.y = src.y + dy;
      fields.z = keys.next(layerOf(src));
      fields.createdAt = now;
      fields.updatedAt = now;
      fields.createdBy = userId;
      if (src.type === "note") {
        fields.field = `${NOTE_FIELD_PREFIX}${id}`;
        delete fields.showInPage;
        delete fields.pageOrder;
      }
      if (src.type === "connector") {
        const from = shiftEnd(src.from);
        const to = shiftEnd(src.to);
        fields.from = from;
        fields.to = to;
        if (src.route && isAttached(from) && isAttached(to)) {
          fields.route = {
            ...src.route,
            lanes: src.route.lanes.map((l) => ({ d: l.d, at: l.at + (l.d === "h" ? dy : dx) })),
          };
        } else delete fields.route;
      }
      view.surface.set(id, newEntry(fields));
      view.invalidate(id);
      if (src.type === "note") cloneBlocks(doc.getXmlFragment(src.field), doc.getXmlFragment(fields.field as string));
    }
    created = sources.map((el) => copyId.get(el.id)!);
    refreshBounds(view, created);
  }, CANVAS);
  return created;
}
