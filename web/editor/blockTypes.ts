// The block types a selection can turn into, with their labels, as the block
// menu and the formatting toolbar list them.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { BlockTypeTarget } from "./blockTransform";

export interface TurnIntoType {
  label: string;
  target: BlockTypeTarget;
}

export const TURN_INTO_TYPES: readonly TurnIntoType[] = [
  { label: "Text", target: { type: "paragraph" } },
  { label: "Heading 1", target: { type: "heading", attrs: { level: 1 } } },
  { label: "Heading 2", target: { type: "heading", attrs: { level: 2 } } },
  { label: "Heading 3", target: { type: "heading", attrs: { level: 3 } } },
  { label: "Heading 4", target: { type: "heading", attrs: { level: 4 } } },
  { label: "Bulleted list", target: { type: "bulletListItem" } },
  { label: "Numbered list", target: { type: "numberedListItem" } },
  { label: "To-do", target: { type: "checkListItem" } },
  { label: "Toggle list", target: { type: "toggleListItem" } },
  { label: "Quote", target: { type: "quote" } },
  { label: "Callout", target: { type: "callout" } },
  { label: "Code", target: { type: "codeBlock" } },
];

/** The label of a block content's type, or null when it is none of the turn-into types. */
export function typeLabel(content: PMNode): string | null {
  const found = TURN_INTO_TYPES.find(
    (t) => t.target.type === content.type.name && (t.target.type !== "heading" || Number(content.attrs.level ?? 1) === t.target.attrs?.level),
  );
  return found?.label ?? null;
}
