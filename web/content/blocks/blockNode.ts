// Shared shape of block content nodes: a div whose data-content-type names the type.
import { Node, mergeAttributes, type Attribute } from "@tiptap/core";
import type { DOMOutputSpec } from "@tiptap/pm/model";
import { dataAttr } from "./htmlAttrs";
import { isTextAlign } from "./types";

export const textAlignAttr = (): Attribute =>
  dataAttr("textAlign", "left", { read: (v) => (isTextAlign(v) ? v : "left") });

function contentDiv(type: string, attrs: Record<string, unknown>, inner?: DOMOutputSpec | 0): DOMOutputSpec {
  const div = mergeAttributes({ "data-content-type": type }, attrs);
  return inner === undefined ? ["div", div] : ["div", div, inner];
}

interface BlockSpec {
  name: string;
  attrs?: () => Record<string, Attribute>;
  /** Inner markup around the content hole; a plain hole by default. */
  inner?: DOMOutputSpec | 0;
  contentElement?: string;
  extra?: Record<string, unknown>;
}

/** A block holding inline content, with `textAlign`. */
export function textBlock(spec: BlockSpec) {
  return Node.create({
    name: spec.name,
    group: "blockContent",
    content: "inline*",
    defining: true,
    ...spec.extra,
    addAttributes: () => ({ textAlign: textAlignAttr(), ...spec.attrs?.() }),
    parseHTML: () => [{ tag: `div[data-content-type="${spec.name}"]` }],
    renderHTML: ({ HTMLAttributes }) => contentDiv(spec.name, HTMLAttributes, spec.inner ?? 0),
  });
}

/** A block without content. */
export function atomBlock(spec: BlockSpec & { selectable?: boolean; draggable?: boolean }) {
  return Node.create({
    name: spec.name,
    group: "blockContent",
    atom: true,
    selectable: spec.selectable ?? true,
    draggable: spec.draggable ?? false,
    ...spec.extra,
    addAttributes: () => ({ ...spec.attrs?.() }),
    parseHTML: () => [{ tag: `div[data-content-type="${spec.name}"]` }],
    renderHTML: ({ HTMLAttributes }) => contentDiv(spec.name, HTMLAttributes),
  });
}

export { contentDiv };
