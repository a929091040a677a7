// Writing an imported canvas page: the page note's blocks, the other notes'
// blocks and the elements, as one new document.

import type * as Y from "yjs";
import { insertCanvasElements, NOTE_FIELD_PREFIX } from "@/canvas";
import { checkPageDoc } from "@/content/blocks/check";
import type { JsonNode } from "@/content/blocks/types";
import { treeToYDoc, writeTreeToFragment } from "@/content/blocks/ydoc";
import { withBlocks, type AffineRefs } from "./affine-resolve";
import type { CanvasPlan } from "./types";

/** The page document of a canvas page. A note whose blocks do not fit the schema stays empty; an element that fails its checks is left out. */
export function writeCanvasPage(content: JsonNode, canvas: CanvasPlan, refs: AffineRefs, userId: string): Y.Doc {
  const doc = treeToYDoc(content);
  for (const [id, tree] of Object.entries(canvas.notes)) {
    const resolved = withBlocks(refs.tree(tree));
    try {
      checkPageDoc(resolved);
    } catch {
      continue;
    }
    writeTreeToFragment(doc.getXmlFragment(NOTE_FIELD_PREFIX + id), resolved);
  }
  for (const element of refs.elements(canvas.elements)) {
    try {
      insertCanvasElements(doc, [element], userId);
    } catch {
      // Checked one by one, so one bad element does not cost the rest.
    }
  }
  return doc;
}
