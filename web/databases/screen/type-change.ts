// Whether a property's type change loses anything: the dry run clears a
// cell, or a cell keeps only part of its value.
import * as Y from "yjs";
import { previewTypeChange, type TypeChangeOptions } from "../change-type";
import { rowsMap } from "../doc";
import { getProperty } from "../schema-read";
import type { PropertyType } from "../types";

export function typeChangeLoses(doc: Y.Doc, id: string, to: PropertyType, opts: TypeChangeOptions = {}): boolean {
  const p = getProperty(doc, id);
  if (!p || p.type === to) return false;
  if (previewTypeChange(doc, id, to, opts).cleared > 0) return true;
  if (p.type === "multi_select" && (to === "select" || to === "status")) {
    const live = new Set(p.options.map((o) => o.id));
    let partial = false;
    rowsMap(doc).forEach((r) => {
      if (partial || !(r instanceof Y.Map)) return;
      const v = r.get(id);
      if (Array.isArray(v) && v.filter((x) => live.has(x)).length > 1) partial = true;
    });
    return partial;
  }
  return false;
}
