// Marks on inline content: canonical order, one per type, neighbours merged.
import { MARK_ORDER } from "@/content/blocks/marks";
import type { JsonMark, JsonNode } from "@/content/blocks/types";

const RANK = new Map<string, number>(MARK_ORDER.map((m, i) => [m, i]));

/** One mark per type (the last given wins), in canonical order. */
export function normalizeMarks(marks: readonly JsonMark[]): JsonMark[] {
  const byType = new Map<string, JsonMark>();
  for (const m of marks) byType.set(m.type, m);
  return [...byType.values()].sort((a, b) => (RANK.get(a.type) ?? 99) - (RANK.get(b.type) ?? 99));
}

export function sameMarks(a: readonly JsonMark[] | undefined, b: readonly JsonMark[] | undefined): boolean {
  const x = a ?? [];
  const y = b ?? [];
  if (x.length !== y.length) return false;
  return x.every((m, i) => m.type === y[i].type && JSON.stringify(m.attrs ?? {}) === JSON.stringify(y[i].attrs ?? {}));
}

/** Merges neighbouring texts with equal marks and drops empty texts. */
export function mergeTexts(nodes: readonly JsonNode[]): JsonNode[] {
  const out: JsonNode[] = [];
  for (const node of nodes) {
    if (node.type === "text") {
      if (!node.text) continue;
      const last = out[out.length - 1];
      if (last?.type === "text" && sameMarks(last.marks, node.marks)) {
        out[out.length - 1] = { ...last, text: last.text + node.text };
        continue;
      }
    }
    out.push(node);
  }
  return out;
}
