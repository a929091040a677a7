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

/** A page of `count` plain paragraphs. */
export function paragraphPage(count: number): JsonNode {
  const blocks: JsonNode[] = [];
  for (let i = 0; i < count; i++) blocks.push(blockContainer(paragraph(text(sentence(i, [8, 18, 40][i % 3])))));
  return docFromBlocks(blocks);
}

const cell = (t: string): JsonNode => ({
  type: "tableCell",
  attrs: { colspan: 1, rowspan: 1, colwidth: null, textAlign: "left", textColor: null, backgroundColor: null },
  ...(t ? { content: text(t) } : {}),
});

/** The block at index `i` of a page of rich blocks: per 25 blocks 2.5 code blocks, 1 diagram, 2.5 equations, 1 table, pictures, callouts and paragraphs. */
export function richBlock(i: number): JsonNode {
  const cycle = i % 50;
  if (cycle % 10 === 1) return blockContainer({ type: "codeBlock", attrs: { language: "typescript", wrap: false, view: "both" }, content: text(`function block${i}(a: number): string {\n  // ${sentence(i, 6)}\n  return String(a * ${i});\n}`) });
  if (cycle === 3 || cycle === 28) return blockContainer({ type: "codeBlock", attrs: { language: "mermaid", wrap: false, view: "both" }, content: text(`flowchart LR\n  A${i}[Start ${i}] --> B${i}{Check}\n  B${i} -->|yes| C${i}[Done]\n  B${i} -->|no| A${i}`) });
  if (cycle % 10 === 5) return blockContainer({ type: "equation", attrs: { latex: `\\sum_{k=1}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}` } });
  if (cycle === 7 || cycle === 32) return blockContainer({ type: "table", attrs: { headerRow: true, headerColumn: false, columnColors: "[]" }, content: [0, 1, 2].map((r) => ({ type: "tableRow", attrs: { textColor: null, backgroundColor: null }, content: [0, 1, 2].map((c) => cell(`r${r}c${c}`)) })) });
  if (cycle === 9 || cycle === 23 || cycle === 37) return blockContainer({ type: "image", attrs: { src: `blob:${(i % 16).toString(16).repeat(64)}`, alt: "", caption: "", width: null } });
  if (cycle === 13 || cycle === 43) return blockContainer({ type: "callout", attrs: { textAlign: "left", icon: "💡", color: "blue" }, content: text(sentence(i, 12)) });
  return blockContainer(paragraph(text(sentence(i, [8, 18, 40][i % 3]))));
}

/** A page of `count` blocks that are mostly rich blocks (see `richBlock`). */
export function richPage(count: number): JsonNode {
  const blocks: JsonNode[] = [];
  for (let i = 0; i < count; i++) blocks.push(richBlock(i));
  return docFromBlocks(blocks);
}
