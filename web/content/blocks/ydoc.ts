// Block trees in the page document: JSON records to and from Yjs XML fragments.
import * as Y from "yjs";
import { prosemirrorJSONToYXmlFragment, yXmlFragmentToProseMirrorRootNode } from "@tiptap/y-tiptap";
import { pageSchema } from "./schema";
import type { JsonNode } from "./types";

/** The page document's field holding its block tree. */
export const CONTENT_FIELD = "content";

/** Writes a tree into a fragment (appending to what it holds). The tree must fit the schema. */
export function writeTreeToFragment(fragment: Y.XmlFragment, tree: JsonNode): void {
  prosemirrorJSONToYXmlFragment(pageSchema(), tree, fragment);
}

/** The tree a fragment holds, in JSON form. */
export function fragmentToTree(fragment: Y.XmlFragment): JsonNode {
  return yXmlFragmentToProseMirrorRootNode(fragment, pageSchema()).toJSON() as JsonNode;
}

/** A new Yjs document holding the tree under the field name. */
export function treeToYDoc(tree: JsonNode, field: string = CONTENT_FIELD): Y.Doc {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment(field), tree);
  return doc;
}

/** The tree a document holds under the field name. */
export function yDocToTree(doc: Y.Doc, field: string = CONTENT_FIELD): JsonNode {
  return fragmentToTree(doc.getXmlFragment(field));
}
