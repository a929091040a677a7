// Test fixtures: block trees written as indented outlines.
//   "p: ab|c" is a paragraph with the caret after "ab"; two spaces nest a
//   block under the one above; "*img" node-selects an image; "code(js): x".
import type { Node as PMNode } from "@tiptap/pm/model";
import type { JsonNode } from "@/content/blocks";
import { newId } from "@/content/ids";

const TYPES: Record<string, { type: string; attrs?: Record<string, unknown> }> = {
  p: { type: "paragraph" },
  h1: { type: "heading", attrs: { level: 1 } },
  h2: { type: "heading", attrs: { level: 2 } },
  h3: { type: "heading", attrs: { level: 3 } },
  h4: { type: "heading", attrs: { level: 4 } },
  ul: { type: "bulletListItem" },
  ol: { type: "numberedListItem" },
  todo: { type: "checkListItem" },
  toggle: { type: "toggleListItem" },
  quote: { type: "quote" },
  callout: { type: "callout" },
  code: { type: "codeBlock" },
  img: { type: "image" },
  hr: { type: "divider" },
  eq: { type: "equation" },
  cols: { type: "columnList" },
  col: { type: "column" },
};

const SHORT = Object.fromEntries(Object.entries(TYPES).map(([k, v]) => [v.type + (v.attrs?.level ?? ""), k]));

export const CARET = "|";

function inline(text: string, code: boolean): JsonNode[] {
  const out: JsonNode[] = [];
  const parts = code ? [text.replace(/\\n/g, "\n")] : text.split("\\n");
  parts.forEach((part, i) => {
    if (i > 0) out.push({ type: "hardBreak" });
    if (part !== "") out.push({ type: "text", text: part });
  });
  return out;
}

/** Parses an outline into a page tree; the caret marker stays in the text. */
export function parseOutline(outline: string): { tree: JsonNode; selectedIds: string[] } {
  const root: JsonNode[] = [];
  const stack: { depth: number; container: JsonNode }[] = [];
  const selectedIds: string[] = [];
  for (const raw of outline.split("\n")) {
    if (raw.trim() === "") continue;
    const depth = (raw.length - raw.trimStart().length) / 2;
    let line = raw.trim();
    const selected = line.startsWith("*");
    if (selected) line = line.slice(1);
    const m = /^([a-z0-9]+)(?:\(([^)]*)\))?(?::\s?(.*))?$/.exec(line);
    if (!m) throw new Error(`bad outline line: ${raw}`);
    const spec = TYPES[m[1]];
    if (!spec) throw new Error(`unknown type ${m[1]}`);
    const attrs: Record<string, unknown> = { ...spec.attrs };
    if (m[2] !== undefined) {
      if (spec.type === "codeBlock") attrs.language = m[2];
      if (spec.type === "numberedListItem") attrs.start = Number(m[2]);
    }
    const content: JsonNode = { type: spec.type, attrs };
    if (m[3]) content.content = inline(m[3], spec.type === "codeBlock");
    const id = newId();
    if (selected) selectedIds.push(id);
    const container: JsonNode = { type: "blockContainer", attrs: { id }, content: [content] };
    while (stack.length > 0 && stack[stack.length - 1].depth >= depth) stack.pop();
    const parent = stack[stack.length - 1];
    if (parent) {
      let group = parent.container.content![1];
      if (!group) {
        group = { type: "blockGroup", content: [] };
        parent.container.content!.push(group);
      }
      group.content!.push(container);
    } else root.push(container);
    stack.push({ depth, container });
  }
  return { tree: { type: "doc", content: [{ type: "blockGroup", content: root }] }, selectedIds };
}

/** Prints a document as an outline, with the caret (or node selection) marked. */
export function printOutline(doc: PMNode, selection?: { from: number; to: number; node?: boolean }): string {
  const lines: string[] = [];
  const walk = (group: PMNode, groupPos: number, depth: number) => {
    let pos = groupPos + 1;
    group.forEach((container) => {
      const content = container.firstChild!;
      const contentPos = pos + 1;
      const key = content.type.name + (content.type.name === "heading" ? content.attrs.level : "");
      let name = SHORT[key] ?? content.type.name;
      if (content.type.name === "codeBlock" && content.attrs.language) name += `(${content.attrs.language})`;
      let text = "";
      if (content.isTextblock) {
        const caretAt =
          selection && !selection.node && selection.from === selection.to ? selection.from - (contentPos + 1) : -1;
        content.forEach((child, offset) => {
          const piece = child.isText
            ? child.text!
            : child.type.name === "hardBreak"
              ? "\u0000"
              : `{${child.type.name}}`;
          for (let i = 0; i < piece.length; i++) {
            if (offset + i === caretAt) text += CARET;
            const ch = piece[i];
            text += ch === "\n" || ch === "\u0000" ? "\\n" : ch;
            if (!child.isText) break;
          }
        });
        if (caretAt === content.content.size) text += CARET;
      }
      const marker = selection?.node && selection.from === contentPos ? "*" : "";
      lines.push(`${"  ".repeat(depth)}${marker}${name}${text ? `: ${text}` : ""}`);
      if (container.childCount > 1) walk(container.child(1), contentPos + content.nodeSize, depth + 1);
      pos += container.nodeSize;
    });
  };
  let pos = 0;
  doc.forEach((group) => {
    walk(group, pos, 0);
    pos += group.nodeSize;
  });
  return lines.join("\n");
}
