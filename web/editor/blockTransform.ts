// Turning blocks into another type and colouring them (used by the block menu).
import type { Node as PMNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import type { ColorName } from "@/content/blocks";
import { codeText } from "./structure/tree";

export interface BlockTypeTarget {
  type: string;
  attrs?: Record<string, unknown>;
}

function sameType(content: PMNode, target: BlockTypeTarget): boolean {
  if (content.type.name !== target.type) return false;
  if (target.type === "heading") return Number(content.attrs.level) === Number(target.attrs?.level ?? 1);
  return true;
}

/** Turns the blocks whose containers start at the positions into the target type. */
export function setBlocksType(tr: Transaction, containerPositions: readonly number[], target: BlockTypeTarget): Transaction {
  const schema = tr.doc.type.schema;
  const type = schema.nodes[target.type];
  if (!type) return tr;
  for (const original of containerPositions) {
    const pos = tr.mapping.map(original);
    const container = tr.doc.nodeAt(pos);
    const content = container?.firstChild;
    if (!container || !content || !content.isTextblock || sameType(content, target)) continue;
    const contentPos = pos + 1;
    if (target.type === "codeBlock") {
      const text = codeText(content.content);
      const code = type.create(target.attrs ?? null, text === "" ? null : schema.text(text));
      tr.replaceWith(contentPos, contentPos + content.nodeSize, code);
      continue;
    }
    const attrs = { ...(target.attrs ?? {}), textAlign: content.attrs.textAlign ?? "left" };
    if (content.type.name === "codeBlock") {
      // Code text becomes inline text: newlines turn into line breaks.
      const parts: PMNode[] = [];
      content.textContent.split("\n").forEach((line, i) => {
        if (i > 0) parts.push(schema.nodes.hardBreak.create());
        if (line !== "") parts.push(schema.text(line));
      });
      tr.replaceWith(contentPos, contentPos + content.nodeSize, type.create(attrs, parts));
      continue;
    }
    tr.setNodeMarkup(contentPos, type, attrs);
  }
  return tr;
}

export type ColorTarget = "text" | "background";

/** Sets a text or background colour on the blocks; "default" clears it. A callout's background is its own colour. */
export function setBlocksColor(
  tr: Transaction,
  containerPositions: readonly number[],
  target: ColorTarget,
  color: ColorName,
): Transaction {
  for (const original of containerPositions) {
    const pos = tr.mapping.map(original);
    const container = tr.doc.nodeAt(pos);
    if (!container || container.type.name !== "blockContainer") continue;
    const content = container.firstChild;
    const value = color === "default" ? null : color;
    if (target === "background" && content?.type.name === "callout") {
      tr.setNodeAttribute(pos + 1, "color", color === "default" ? "blue" : color);
      if (container.attrs.backgroundColor !== null) tr.setNodeAttribute(pos, "backgroundColor", null);
      continue;
    }
    tr.setNodeAttribute(pos, target === "text" ? "textColor" : "backgroundColor", value);
  }
  return tr;
}
