// A small canvas builder for tests: valid elements with short ids and sensible defaults.
import * as Y from "yjs";
import { surfaceOf } from "../parse";
import { defaultsFor, newEntry, type FieldRecord } from "../writes/fields";
import type { CanvasElement, ConnectorEnd, ElementType } from "../types";
import { readElementFields } from "../parse";

let seq = 0;

/** The stored fields of a valid element of the kind. */
export function fields(type: ElementType, id: string, extra: FieldRecord = {}): FieldRecord {
  const media: FieldRecord =
    type === "image"
      ? { src: "blob:abc", naturalW: 100, naturalH: 50 }
      : type === "video"
        ? { src: `blob:${"a".repeat(64)}`, name: "clip.mp4", mime: "video/mp4", naturalW: 1280, naturalH: 720 }
        : type === "audio"
          ? { src: `blob:${"b".repeat(64)}`, name: "a.mp3", mime: "audio/mpeg" }
          : type === "pen"
            ? { points: [0, 0, 0.5, 10, 10, 0.5], size: 4, w: 10, h: 10 }
            : type === "connector"
              ? { from: { x: 0, y: 0 }, to: { x: 100, y: 0 } }
              : {};
  const z = `a${(seq++).toString(36).padStart(4, "0")}`;
  return { type, z, ...defaultsFor(type, id, { ...media, ...extra }), ...media, ...extra };
}

/** A plain element value (not stored). */
export function element<T extends ElementType>(type: T, id: string, extra: FieldRecord = {}): Extract<CanvasElement, { type: T }> {
  const f = fields(type, id, extra);
  return readElementFields(id, (k) => f[k]) as Extract<CanvasElement, { type: T }>;
}

/** A connector between two ends (element ids or points). */
export function link(id: string, from: string | ConnectorEnd, to: string | ConnectorEnd, extra: FieldRecord = {}) {
  const end = (e: string | ConnectorEnd) => (typeof e === "string" ? { id: e } : e);
  return element("connector", id, { from: end(from), to: end(to), ...extra });
}

/** A page document holding the given elements (as stored fields). */
export function canvasDoc(entries: Record<string, FieldRecord>): Y.Doc {
  const doc = new Y.Doc();
  const surface = surfaceOf(doc);
  doc.transact(() => {
    for (const [id, f] of Object.entries(entries)) surface.set(id, newEntry(f));
  });
  return doc;
}

/** Stores elements as they are. */
export function docOf(elements: readonly CanvasElement[]): Y.Doc {
  return canvasDoc(Object.fromEntries(elements.map((el) => [el.id, { ...el, id: undefined }])));
}
