// Where the Yjs element mirroring a document node is, without walking the
// parent's list up to it: a per-binding cache from node to element, checked
// against the binding's mapping, the element's parent and the node being the
// only one of its kind among its siblings; otherwise one walk of the parent's
// list finds it exactly (and fills the cache for its siblings).
import type { Node as PMNode } from "@tiptap/pm/model";
import type { ProsemirrorBinding } from "@tiptap/y-tiptap";
import * as Y from "yjs";

type Mapping = Map<Y.XmlFragment, PMNode | PMNode[]>;

const caches = new WeakMap<ProsemirrorBinding, WeakMap<PMNode, Y.XmlElement>>();

function cacheOf(binding: ProsemirrorBinding): WeakMap<PMNode, Y.XmlElement> {
  let cache = caches.get(binding);
  if (!cache) caches.set(binding, (cache = new WeakMap()));
  return cache;
}

/** The node the binding maps the type to. */
export const mappedOf = (binding: ProsemirrorBinding, type: Y.XmlFragment): PMNode | PMNode[] | undefined =>
  (binding.mapping as unknown as Mapping).get(type);

/** Notes that `el` mirrors `node` (the binding's mapping must say so too for the note to be used). */
export function remember(binding: ProsemirrorBinding, node: PMNode, el: Y.XmlElement): void {
  cacheOf(binding).set(node, el);
}

/** The type an item holds, if it is a live Yjs type. */
export function liveType(item: Y.Item | null): Y.AbstractType<unknown> | null {
  return item !== null && !item.deleted && item.content instanceof Y.ContentType ? item.content.type : null;
}

/**
 * The element of `parent` mirroring `siblings[index]`, where `siblings` are
 * the children of the node `parent` mirrors; null when the mapping does not
 * confirm it.
 */
export function elementOf(
  binding: ProsemirrorBinding,
  parent: Y.XmlFragment,
  siblings: readonly PMNode[],
  index: number,
): Y.XmlElement | null {
  const node = siblings[index];
  const cache = cacheOf(binding);
  const hit = cache.get(node);
  if (hit !== undefined && mappedOf(binding, hit) === node) {
    const item = hit._item;
    const unique = siblings.indexOf(node) === index && siblings.lastIndexOf(node) === index;
    if (item !== null && !item.deleted && item.parent === parent && unique) return hit;
  }
  let found: unknown = null;
  let at = 0;
  for (let item = parent._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    const type = liveType(item);
    if (type instanceof Y.XmlElement) {
      const mapped = mappedOf(binding, type);
      if (mapped !== undefined && !Array.isArray(mapped)) cache.set(mapped, type);
    }
    if (at === index) found = type;
    at += item.length;
  }
  return found instanceof Y.XmlElement && mappedOf(binding, found) === node ? found : null;
}
