// Block containers in a page document's XML fragment, edited in place so that
// concurrent edits to other blocks merge.
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import type { JsonNode } from "@/content/blocks/types";
import { CONTENT_FIELD, writeTreeToFragment } from "@/content/blocks/ydoc";

export interface YPlace {
  container: Y.XmlElement;
  group: Y.XmlElement;
  index: number;
}

const isElement = (v: unknown, name: string): v is Y.XmlElement => v instanceof Y.XmlElement && v.nodeName === name;

export function topGroups(fragment: Y.XmlFragment): Y.XmlElement[] {
  return fragment.toArray().filter((g): g is Y.XmlElement => isElement(g, "blockGroup"));
}

export function childGroup(container: Y.XmlElement): Y.XmlElement | null {
  const group = container.length > 1 ? container.get(1) : null;
  return isElement(group, "blockGroup") ? group : null;
}

export function contentOf(container: Y.XmlElement): Y.XmlElement | null {
  const block = container.length > 0 ? container.get(0) : null;
  return block instanceof Y.XmlElement ? block : null;
}

export function findContainer(fragment: Y.XmlFragment, id: string): YPlace | null {
  const walk = (group: Y.XmlElement): YPlace | null => {
    const items = group.toArray();
    for (let index = 0; index < items.length; index++) {
      const container = items[index];
      if (!isElement(container, "blockContainer")) continue;
      if (container.getAttribute("id") === id) return { container, group, index };
      const kids = childGroup(container);
      const found = kids ? walk(kids) : null;
      if (found) return found;
    }
    return null;
  };
  for (const group of topGroups(fragment)) {
    const found = walk(group);
    if (found) return found;
  }
  return null;
}

/** Runs `read` over the containers as the editor binding encodes them, in a scratch document. */
function encoded<T>(containers: readonly JsonNode[], read: (elements: Y.XmlElement[]) => T): T {
  const scratch = new Y.Doc();
  const fragment = scratch.getXmlFragment(CONTENT_FIELD);
  writeTreeToFragment(fragment, docFromBlocks(containers));
  try {
    return read((fragment.get(0) as Y.XmlElement).toArray() as Y.XmlElement[]);
  } finally {
    scratch.destroy();
  }
}

/** Fresh elements for the containers, ready to insert into a block group. */
export function encodeContainers(containers: readonly JsonNode[]): Y.XmlElement[] {
  return encoded(containers, (els) => els.map((el) => el.clone()));
}

/** Fresh inline children of a text block holding the inline nodes. */
export function encodeInline(inline: readonly JsonNode[]): (Y.XmlElement | Y.XmlText)[] {
  if (inline.length === 0) return [];
  return encoded([blockContainer(paragraph([...inline]))], ([container]) => {
    const block = container ? contentOf(container) : null;
    return block ? block.toArray().map((n) => (n as Y.XmlElement | Y.XmlText).clone()) : [];
  });
}

/**
 * Removes a container. A group left empty leaves its parent block, or at the
 * top level leaves the page when other groups remain, else gets one empty
 * paragraph.
 */
export function removeContainer(fragment: Y.XmlFragment, place: YPlace): void {
  const { group, index } = place;
  group.delete(index, 1);
  if (group.length > 0) return;
  const parent = group.parent;
  if (parent instanceof Y.XmlElement) {
    const at = parent.toArray().indexOf(group);
    if (at >= 0) parent.delete(at, 1);
    return;
  }
  if (topGroups(fragment).length > 1) {
    const at = fragment.toArray().indexOf(group);
    if (at >= 0) fragment.delete(at, 1);
  } else {
    group.insert(0, encodeContainers([blockContainer(paragraph())]));
  }
}

/** A paragraph block without text or children. */
export function isEmptyParagraphContainer(container: Y.XmlElement): boolean {
  if (childGroup(container)) return false;
  const block = contentOf(container);
  if (!block || block.nodeName !== "paragraph") return false;
  return block.toArray().every((n) => n instanceof Y.XmlText && n.toString() === "");
}
