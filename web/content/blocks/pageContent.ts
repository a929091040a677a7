// Writing block trees into a page document.
import * as Y from "yjs";
import { EDITOR_SEED, LOCAL } from "@/content/origins";
import { checkPageDoc } from "./check";
import { emptyParagraphBlock, docFromBlocks } from "./builders";
import { assignBlockIds, containerId } from "./tree";
import type { JsonNode } from "./types";
import { CONTENT_FIELD, writeTreeToFragment } from "./ydoc";

/** Replaces the field's tree in one "local" transaction; a tree the schema refuses changes nothing. */
export function replacePageContent(doc: Y.Doc, tree: JsonNode, field: string = CONTENT_FIELD): void {
  checkPageDoc(tree);
  doc.transact(() => {
    const fragment = doc.getXmlFragment(field);
    if (fragment.length > 0) fragment.delete(0, fragment.length);
    writeTreeToFragment(fragment, tree);
  }, LOCAL);
}

function isBlankParagraph(block: Y.XmlElement | undefined): boolean {
  if (!(block instanceof Y.XmlElement) || block.nodeName !== "paragraph") return false;
  for (const child of block.toArray()) {
    if (!(child instanceof Y.XmlText)) return false;
    for (const op of child.toDelta() as { insert: unknown }[]) {
      if (typeof op.insert !== "string" || op.insert.trim() !== "") return false;
    }
  }
  return true;
}

/** The only container of a single-container group, when that container is a blank paragraph. */
function loneBlankContainer(group: unknown): boolean {
  if (!(group instanceof Y.XmlElement) || group.nodeName !== "blockGroup" || group.length !== 1) return false;
  const container = group.get(0);
  return (
    container instanceof Y.XmlElement &&
    container.length === 1 &&
    isBlankParagraph(container.get(0) as Y.XmlElement)
  );
}

/** True when the field is empty or holds a single blank paragraph. */
export function isEmptyPage(doc: Y.Doc, field: string = CONTENT_FIELD): boolean {
  const fragment = doc.getXmlFragment(field);
  if (fragment.length === 0) return true;
  return fragment.length === 1 && loneBlankContainer(fragment.get(0));
}

/** Writes one empty paragraph into an empty field ("editor-seed"); true when it did. */
export function seedEmptyPage(doc: Y.Doc, field: string = CONTENT_FIELD): boolean {
  let seeded = false;
  doc.transact(() => {
    const fragment = doc.getXmlFragment(field);
    if (fragment.length > 0) return;
    writeTreeToFragment(fragment, docFromBlocks([emptyParagraphBlock()]));
    seeded = true;
  }, EDITOR_SEED);
  return seeded;
}

/**
 * Appends containers at the end of the last top-level group, replacing a lone
 * empty paragraph; returns the ids of the appended blocks.
 */
export function appendBlocks(
  doc: Y.Doc,
  blocks: readonly JsonNode[],
  origin: unknown = LOCAL,
  field: string = CONTENT_FIELD,
): string[] {
  const withIds = blocks.map((b) => assignBlockIds(b));
  if (withIds.length === 0) {
    seedEmptyPage(doc, field);
    return [];
  }
  // Encode through the binding in a scratch document, then copy the elements over.
  const scratch = new Y.Doc();
  const tree = docFromBlocks(withIds);
  checkPageDoc(tree);
  writeTreeToFragment(scratch.getXmlFragment(CONTENT_FIELD), tree);
  const encoded = (scratch.getXmlFragment(CONTENT_FIELD).get(0) as Y.XmlElement).toArray();
  seedEmptyPage(doc, field);
  const fragment = doc.getXmlFragment(field);
  doc.transact(() => {
    let group = fragment.get(fragment.length - 1);
    if (!(group instanceof Y.XmlElement) || group.nodeName !== "blockGroup") {
      group = new Y.XmlElement("blockGroup");
      fragment.push([group]);
    }
    const target = group as Y.XmlElement;
    if (loneBlankContainer(target)) target.delete(0, 1);
    target.push(encoded.map((el) => (el as Y.XmlElement).clone()));
  }, origin);
  scratch.destroy();
  return withIds.map((b) => containerId(b) ?? "");
}
