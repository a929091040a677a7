// The editor selection as Yjs relative positions, the same ones the binding's
// `getRelativeSelection` gives, without its walk over every block before the
// caret: the caret's text block is reached down the mirrored document, each
// step checked against the binding's mapping. Positions outside text blocks,
// and anything the check does not confirm, go to the binding's own functions.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorState } from "@tiptap/pm/state";
import { absolutePositionToRelativePosition, getRelativeSelection, type ProsemirrorBinding } from "@tiptap/y-tiptap";
import * as Y from "yjs";
import { elementOf, mappedOf } from "./mirrorIndex";

type RelativeSelection = ReturnType<typeof getRelativeSelection>;

/** Root children compared one by one when the root itself carries no mapping. */
const ROOT_LIMIT = 8;

/** The document the fragment mirrors: the root's mapping, else `fallback` when every root child maps to it. */
function mirroredDoc(binding: ProsemirrorBinding, fallback: PMNode): PMNode | null {
  const root = mappedOf(binding, binding.type);
  if (root !== undefined && !Array.isArray(root)) return root;
  const count = fallback.childCount;
  if (count > ROOT_LIMIT || binding.type.length !== count) return null;
  for (let i = 0; i < count; i++) {
    if (elementOf(binding, binding.type, fallback.content.content, i) === null) return null;
  }
  return fallback;
}

/** The relative position of a position inside a text block of `doc`, or null when it cannot be confirmed. */
function textPosition(binding: ProsemirrorBinding, doc: PMNode, pos: number): Y.RelativePosition | null {
  if (pos <= 0 || pos > doc.content.size) return null;
  const $pos = doc.resolve(pos);
  if ($pos.depth === 0 || !$pos.parent.inlineContent) return null;
  let el: Y.XmlFragment = binding.type;
  for (let d = 1; d <= $pos.depth; d++) {
    const child = elementOf(binding, el, $pos.node(d - 1).content.content, $pos.index(d - 1));
    if (child === null) return null;
    el = child;
  }
  const item = el._item;
  if (item === null) return null;
  const offset = $pos.parentOffset;
  if (offset > 0) return absolutePositionToRelativePosition(offset, el, binding.mapping);
  // At the start of the block the binding points into its first text, before its first inline node, or at the empty block.
  const first = el._first;
  if (first === null) return el._length === 0 ? new Y.RelativePosition(item.id, null, null) : null;
  const type = first.content instanceof Y.ContentType ? first.content.type : null;
  if (type instanceof Y.XmlText) return Y.createRelativePositionFromTypeIndex(type, 0, -1);
  if (type instanceof Y.XmlElement) return new Y.RelativePosition(Y.createID(item.id.client, item.id.clock), null, first.id);
  return null;
}

/** Same as the binding's `getRelativeSelection(binding, state)`. */
export function relativeSelection(binding: ProsemirrorBinding, state: EditorState): RelativeSelection {
  const doc = mirroredDoc(binding, state.doc);
  const { anchor: absAnchor, head: absHead } = state.selection;
  const anchor = doc && textPosition(binding, doc, absAnchor);
  const head = !anchor ? null : absHead === absAnchor ? anchor : textPosition(binding, doc, absHead);
  if (!anchor || !head) return getRelativeSelection(binding, state);
  const json = state.selection.toJSON() as { type?: unknown };
  const type = typeof json.type === "string" ? json.type : "text";
  const depth = type === "nodeRange" ? (state.selection as unknown as { depth?: unknown }).depth : undefined;
  return { type, depth: typeof depth === "number" ? depth : undefined, anchor, head, absAnchor, absHead };
}
