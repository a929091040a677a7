// What a share brings: its address, text and title, and the page body made
// from it.
import { blockContainer, checkPageDoc, docFromBlocks, paragraph, type JsonNode } from "@/content/blocks";

export interface SharedInput {
  title?: string;
  text?: string;
  url?: string;
}

export interface SharedData {
  url: string | null;
  text: string;
  title: string;
}

const isWebAddress = (value: string): boolean => {
  try {
    const u = new URL(value);
    return u.protocol === "http:" || u.protocol === "https:";
  } catch {
    return false;
  }
};

/** The first http or https address in a text, without trailing punctuation. */
function findAddress(text: string): string | null {
  for (const match of text.matchAll(/https?:\/\/[^\s<>"]+/gi)) {
    const candidate = match[0].replace(/[.,;:!?)\]}]+$/, "");
    if (isWebAddress(candidate)) return candidate;
  }
  return null;
}

export function readShare(input: SharedInput): SharedData {
  const rawUrl = (input.url ?? "").trim();
  const rawText = input.text ?? "";
  const url = isWebAddress(rawUrl) ? rawUrl : (findAddress(rawUrl) ?? findAddress(rawText));
  const text = url && rawText.trim() === url ? "" : rawText;
  let title = (input.title ?? "").trim();
  if (!title && url) title = new URL(url).hostname;
  if (!title) title = text.replace(/\s+/g, " ").trim().slice(0, 60).trim();
  return { url, text, title };
}

export const MAX_NOTE_PARAGRAPHS = 200;

/** Paragraphs at blank lines, each one's line breaks turned into spaces. */
export function paragraphsOf(text: string, limit = MAX_NOTE_PARAGRAPHS): string[] {
  return text
    .split(/\n\s*\n/)
    .map((p) => p.replace(/\s*\n\s*/g, " ").trim())
    .filter((p) => p !== "")
    .slice(0, limit);
}

const textBlock = (t: string): JsonNode => blockContainer(paragraph([{ type: "text", text: t }]));

/** What a link preview gives the bookmark. */
export interface SharedPreview {
  title?: string | null;
  description?: string | null;
  image?: string | null;
  favicon?: string | null;
}

/**
 * The saved page's body: the note, a bookmark for the address (from its link
 * preview when one arrived, else with the shared title), then the shared text.
 */
export function shareBody(data: SharedData, note: string, bookmarkTitle: string, preview: SharedPreview | null = null): JsonNode {
  const blocks: JsonNode[] = paragraphsOf(note).map(textBlock);
  if (data.url) {
    const attrs = {
      url: data.url,
      title: preview?.title || bookmarkTitle || null,
      description: preview?.description || null,
      image: preview?.image || null,
      favicon: preview?.favicon || null,
    };
    blocks.push(blockContainer({ type: "bookmark", attrs }));
  }
  blocks.push(...paragraphsOf(data.text).map(textBlock));
  const tree = docFromBlocks(blocks);
  try {
    checkPageDoc(tree);
    return tree;
  } catch {
    return docFromBlocks([textBlock(data.url ?? data.text.slice(0, 2000))]);
  }
}
