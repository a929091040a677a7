// Block trees in the page document: JSON records to and from Yjs XML fragments.
import * as Y from "yjs";
import { prosemirrorJSONToYXmlFragment, yXmlFragmentToProseMirrorRootNode } from "@tiptap/y-tiptap";
import { pageSchema } from "./schema";
import type { JsonNode } from "./types";
import { scratchDoc } from "@/content/scratch-doc";

/** The page document's field holding its block tree. */
export const CONTENT_FIELD = "content";

/** Writes a tree into a fragment (appending to what it holds). The tree must fit the schema. */
export function writeTreeToFragment(fragment: Y.XmlFragment, tree: JsonNode): void {
  prosemirrorJSONToYXmlFragment(pageSchema(), tree, fragment);
}

function topLevelName(doc: Y.Doc, fragment: Y.XmlFragment): string | null {
  for (const [name, type] of doc.share) if ((type as unknown) === fragment) return name;
  return null;
}

/**
 * The tree a fragment holds, in JSON form. Reading never changes the shared
 * document: the converter drops what the schema can't hold (from a newer
 * program or a faulty peer), so it reads a private copy.
 */
export function fragmentToTree(fragment: Y.XmlFragment): JsonNode {
  const doc = fragment.doc;
  const name = doc ? topLevelName(doc, fragment) : null;
  if (!doc || name === null) return yXmlFragmentToProseMirrorRootNode(fragment, pageSchema()).toJSON() as JsonNode;
  const copy = scratchDoc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  try {
    return yXmlFragmentToProseMirrorRootNode(copy.getXmlFragment(name), pageSchema()).toJSON() as JsonNode;
  } finally {
    copy.destroy();
  }
}

/**
 * The fragment's elements and text as they are stored, without the schema: names and attributes
 * as written, text without formatting, embeds left out. It neither copies the document nor
 * writes to it, so it is cheap enough for previews; it does not drop what the schema can't hold.
 */
export function fragmentToStoredTree(fragment: Y.XmlFragment): JsonNode {
  const text = (t: Y.XmlText): JsonNode[] => {
    const out: JsonNode[] = [];
    for (const op of t.toDelta() as { insert: unknown }[]) if (typeof op.insert === "string" && op.insert !== "") out.push({ type: "text", text: op.insert });
    return out;
  };
  const children = (parent: Y.XmlFragment | Y.XmlElement): JsonNode[] => {
    const out: JsonNode[] = [];
    for (const child of parent.toArray()) {
      if (child instanceof Y.XmlElement) out.push({ type: child.nodeName, attrs: child.getAttributes() as Record<string, unknown>, content: children(child) });
      else if (child instanceof Y.XmlText) out.push(...text(child));
    }
    return out;
  };
  return { type: "doc", content: children(fragment) };
}

/**
 * The trees of several top-level fragments of one document, read like `fragmentToTree` from one private
 * copy (a copy per fragment would cost the whole document each time). A fragment that cannot be read is
 * left out.
 */
export function fragmentTreesOf(doc: Y.Doc, names: readonly string[]): Map<string, JsonNode> {
  const out = new Map<string, JsonNode>();
  if (names.length === 0) return out;
  const copy = scratchDoc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  try {
    for (const name of names) {
      try {
        out.set(name, yXmlFragmentToProseMirrorRootNode(copy.getXmlFragment(name), pageSchema()).toJSON() as JsonNode);
      } catch {
        // An unreadable fragment gives nothing.
      }
    }
  } finally {
    copy.destroy();
  }
  return out;
}

/** The tree of a document that only the caller holds (read without the private copy). */
export function ownDocToTree(doc: Y.Doc, field: string = CONTENT_FIELD): JsonNode {
  return yXmlFragmentToProseMirrorRootNode(doc.getXmlFragment(field), pageSchema()).toJSON() as JsonNode;
}

/** A new Yjs document holding the tree under the field name. */
export function treeToYDoc(tree: JsonNode, field: string = CONTENT_FIELD): Y.Doc {
  const doc = scratchDoc();
  writeTreeToFragment(doc.getXmlFragment(field), tree);
  return doc;
}

/** The tree a document holds under the field name. */
export function yDocToTree(doc: Y.Doc, field: string = CONTENT_FIELD): JsonNode {
  return fragmentToTree(doc.getXmlFragment(field));
}
