// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/markdown
// Markdown to blocks and back, beside plain remark parse+stringify of the same text (the floor).
import { bench, describe, afterAll } from "vitest";
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkStringify from "remark-stringify";
import type { Root } from "mdast";
import { markdownToDoc } from "@/content/markdown/markdownToDoc";
import { docToMarkdown } from "@/content/markdown/toMarkdown";

const floor = unified().use(remarkParse).use(remarkGfm).use(remarkMath).use(remarkStringify);

function paragraphs(n: number): string {
  const out: string[] = [];
  for (let i = 0; i < n; i++) out.push(`Paragraph ${i} with **bold**, *italic* and a [link](https://example.com/${i}) in it.`);
  return out.join("\n\n");
}

function mixed(n: number): string {
  const kinds = [
    (i: number) => `## Heading ${i}`,
    (i: number) => `- item ${i}\n- item ${i} b\n  - nested`,
    (i: number) => `1. first ${i}\n2. second`,
    (i: number) => `- [x] done ${i}`,
    (i: number) => `> [!TIP] Tip ${i}\n> body`,
    (i: number) => `> quoted ${i}`,
    (i: number) => "```ts\nconst x = " + i + ";\n```",
    (i: number) => `| a | b |\n| - | - |\n| ${i} | $x$ |`,
    (i: number) => `<details>\n<summary>Toggle ${i}</summary>\n\ninside\n\n</details>`,
    (i: number) => `Text with <u>under</u> and [page](qv:page:p${i}) ~~gone~~ \`code\`.`,
  ];
  const out: string[] = [];
  for (let i = 0; i < n; i++) out.push(kinds[i % kinds.length](i));
  return out.join("\n\n");
}

const cases = { "12,000 paragraphs": paragraphs(12000), "2,000 mixed blocks": mixed(2000) };
const means: Record<string, Record<string, number>> = {};

function timed(label: string, side: string, fn: () => void) {
  return () => {
    const t = performance.now();
    fn();
    const ms = performance.now() - t;
    const rec = (means[label] ??= {});
    rec[side + "#n"] = (rec[side + "#n"] ?? 0) + 1;
    rec[side] = (rec[side] ?? 0) + ms;
  };
}

for (const [label, text] of Object.entries(cases)) {
  describe(label, () => {
    bench("blocks round trip", timed(label, "blocks", () => void docToMarkdown(markdownToDoc(text))), { iterations: 3, warmupIterations: 1 });
    bench("remark parse+stringify (floor)", timed(label, "floor", () => void floor.stringify(floor.runSync(floor.parse(text)) as Root)), {
      iterations: 3,
      warmupIterations: 1,
    });
  });
}

afterAll(() => {
  for (const [label, rec] of Object.entries(means)) {
    const blocks = rec.blocks / rec["blocks#n"];
    const fl = rec.floor / rec["floor#n"];
    console.log(`${label}: blocks ${blocks.toFixed(1)} ms, floor ${fl.toFixed(1)} ms, ratio ${(blocks / fl).toFixed(2)}x`);
  }
});
