// The plain text of blocks, as search, the link index and the assistant read it.
import { blockOf, containerId, forEachContainer } from "./tree";
import type { JsonNode } from "./types";

/** The caller's lookup of a page's current title. */
export type PageTitles = ReadonlyMap<string, string> | ((pageId: string) => string | null | undefined);

export function titleOf(titles: PageTitles | undefined, pageId: unknown): string {
  if (!titles || typeof pageId !== "string" || pageId === "") return "";
  const title = typeof titles === "function" ? titles(pageId) : titles.get(pageId);
  return typeof title === "string" ? title : "";
}

export interface BlockText {
  blockId: string | null;
  text: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The text one inline node contributes. */
export function inlineNodeText(node: JsonNode, titles?: PageTitles): string {
  switch (node.type) {
    case "text":
      return node.text ?? "";
    case "hardBreak":
      return "\n";
    case "inlineEquation":
      return str(node.attrs?.latex);
    case "pageMention":
      return titleOf(titles, node.attrs?.pageId);
    case "dateMention":
      return str(node.attrs?.date);
    default:
      return "";
  }
}

export function inlineText(nodes: readonly JsonNode[] | undefined, titles?: PageTitles): string {
  let out = "";
  for (const n of nodes ?? []) out += inlineNodeText(n, titles);
  return out;
}

const joinNonEmpty = (...parts: unknown[]): string => parts.map(str).filter((p) => p !== "").join(" ");

/** Table text: cells joined by " | ", rows by line breaks; empty when every cell is. */
export function tableText(table: JsonNode, titles?: PageTitles): string {
  let any = false;
  const rows = (table.content ?? []).map((row) =>
    (row.content ?? [])
      .map((cell) => {
        const t = inlineText(cell.content, titles);
        if (t !== "") any = true;
        return t;
      })
      .join(" | "),
  );
  return any ? rows.join("\n") : "";
}

/** The text of one block content node. */
export function blockContentText(block: JsonNode, titles?: PageTitles): string {
  const a = block.attrs ?? {};
  switch (block.type) {
    case "codeBlock":
      return inlineText(block.content);
    case "equation":
      return str(a.latex);
    case "image":
      return joinNonEmpty(a.alt, a.caption);
    case "attachment":
      return joinNonEmpty(a.name, a.caption);
    case "bookmark":
      return joinNonEmpty(a.title, a.url);
    case "pageLink":
      return titleOf(titles, a.pageId);
    case "table":
      return tableText(block, titles);
    case "divider":
    case "canvasFrame":
    case "dailyTasks":
    case "database":
    case "columnList":
    case "column":
      return "";
    default:
      return inlineText(block.content, titles);
  }
}

/** Every block's non-empty text, in document order. */
export function blockTexts(tree: JsonNode, titles?: PageTitles): BlockText[] {
  const out: BlockText[] = [];
  forEachContainer(tree, (container) => {
    const block = blockOf(container);
    if (!block) return;
    const text = blockContentText(block, titles);
    if (text !== "") out.push({ blockId: containerId(container), text });
  });
  return out;
}
