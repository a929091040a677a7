// Inline nodes: text, line breaks and the inline atoms.
import { Node, mergeAttributes } from "@tiptap/core";
import { dataAttr } from "./htmlAttrs";

export const Text = Node.create({ name: "text", group: "inline" });

export const HardBreak = Node.create({
  name: "hardBreak",
  group: "inline",
  inline: true,
  selectable: false,
  linebreakReplacement: true,
  parseHTML: () => [{ tag: "br" }],
  renderHTML: () => ["br"],
  renderText: () => "\n",
});

function inlineAtom(name: string, attr: string) {
  return Node.create({
    name,
    group: "inline",
    inline: true,
    atom: true,
    selectable: true,
    addAttributes: () => ({ [attr]: dataAttr(attr, "") }),
    parseHTML: () => [{ tag: `span[data-node-type="${name}"]` }],
    renderHTML: ({ HTMLAttributes }) => ["span", mergeAttributes({ "data-node-type": name }, HTMLAttributes)],
    renderText: ({ node }) => String(node.attrs[attr] ?? ""),
  });
}

export const InlineEquation = inlineAtom("inlineEquation", "latex");
export const PageMention = inlineAtom("pageMention", "pageId");
export const DateMention = inlineAtom("dateMention", "date");
