// The tree's frame: the document, block groups and block containers.
import { Node, mergeAttributes } from "@tiptap/core";
import { colorOrNull } from "./colors";
import { dataAttr } from "./htmlAttrs";

export const Doc = Node.create({
  name: "doc",
  topNode: true,
  content: "blockGroup+",
});

export const BlockGroup = Node.create({
  name: "blockGroup",
  group: "childContainer",
  content: "blockContainer+",
  parseHTML: () => [{ tag: 'div[data-node-type="blockGroup"]' }],
  renderHTML: ({ HTMLAttributes }) => ["div", mergeAttributes({ "data-node-type": "blockGroup" }, HTMLAttributes), 0],
});

export const BlockContainer = Node.create({
  name: "blockContainer",
  group: "blockContainer",
  content: "blockContent blockGroup?",
  defining: true,
  addAttributes: () => ({
    id: {
      default: null,
      keepOnSplit: false,
      parseHTML: (el: HTMLElement) => el.getAttribute("data-id") || null,
      renderHTML: (a: Record<string, unknown>) => (typeof a.id === "string" ? { "data-id": a.id } : {}),
    },
    textColor: dataAttr("textColor", null, { read: colorOrNull }),
    backgroundColor: dataAttr("backgroundColor", null, { read: colorOrNull }),
  }),
  parseHTML: () => [{ tag: 'div[data-node-type="blockContainer"]' }],
  renderHTML: ({ HTMLAttributes }) => [
    "div",
    mergeAttributes({ "data-node-type": "blockContainer" }, HTMLAttributes),
    0,
  ],
});
