// Generated long pages for the editor benchmark: top-level blocks mixing
// paragraphs of varied length, headings of three levels and runs of bulleted,
// numbered and to-do items, the same for every run.
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import type { JsonNode } from "@/content/blocks/types";

const WORDS = (
  "the editor keeps every block of a page in one tree so that typing moving and " +
  "numbering stay fast even when a page grows long with notes lists and headings"
).split(" ");

/** Deterministic text of about `words` words, varied by `seed`. */
function sentence(seed: number, words: number): string {
  const out: string[] = [];
  for (let i = 0; i < words; i++) out.push(WORDS[(seed * 7 + i * 13) % WORDS.length]);
  const s = out.join(" ");
  return s[0].toUpperCase() + s.slice(1) + ".";
}

const text = (t: string): JsonNode[] => [{ type: "text", text: t }];

/** The top-level block at index `i` of a generated page. */
export function generatedBlock(i: number): JsonNode {
  const cycle = i % 20;
  if (cycle === 0) return blockContainer({ type: "heading", attrs: { textAlign: "left", level: 1 + ((i / 20) % 3) }, content: text(`Section ${i / 20 + 1}`) });
  if (cycle >= 5 && cycle <= 8) return blockContainer({ type: "bulletListItem", attrs: { textAlign: "left" }, content: text(sentence(i, 6)) });
  if (cycle >= 12 && cycle <= 14) return blockContainer({ type: "numberedListItem", attrs: { textAlign: "left", start: null }, content: text(sentence(i, 5)) });
  if (cycle === 17) return blockContainer({ type: "checkListItem", attrs: { textAlign: "left", checked: i % 40 === 17 }, content: text(sentence(i, 4)) });
  // Paragraphs: short, medium, and long enough to wrap over two or three lines.
  const words = [8, 18, 40][i % 3];
  return blockContainer(paragraph(text(sentence(i, words))));
}

/** A page tree of `count` generated top-level blocks. */
export function generatedPage(count: number): JsonNode {
  const blocks: JsonNode[] = [];
  for (let i = 0; i < count; i++) blocks.push(generatedBlock(i));
  return docFromBlocks(blocks);
}
