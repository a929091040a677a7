// Plain copies of elements as they are now, for undo records and the assistant.
import * as Y from "yjs";
import { fragmentToTree, type JsonNode } from "@/content/blocks";
import { getCanvasElement, surfaceOf } from "./parse";
import { NOTE_FIELD_PREFIX } from "./types";
import { entryFields, type FieldRecord } from "./writes/fields";

export interface CanvasElementSnapshot {
  id: string;
  fields: FieldRecord;
  /** A note's blocks as block JSON, or null when it has none. */
  blocks: JsonNode | null;
}

function noteBlocks(doc: Y.Doc, field: string): JsonNode | null {
  const fragment = doc.getXmlFragment(field);
  if (fragment.length === 0) return null;
  try {
    return fragmentToTree(fragment);
  } catch {
    return null;
  }
}

/** For each id its snapshot, or null when it holds no valid element. */
export function snapshotCanvasElements(doc: Y.Doc, ids: readonly string[]): (CanvasElementSnapshot | null)[] {
  const surface = surfaceOf(doc);
  return ids.map((id) => {
    const el = getCanvasElement(doc, id);
    if (!el) return null;
    const blocks = el.type === "note" && el.field.startsWith(NOTE_FIELD_PREFIX) ? noteBlocks(doc, el.field) : null;
    return { id, fields: entryFields(surface.get(id) as Y.Map<unknown>), blocks };
  });
}
