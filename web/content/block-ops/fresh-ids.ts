// Copies of block trees with new block ids.
import { newId } from "@/content/ids";
import type { JsonNode } from "@/content/blocks/types";

/** A deep copy in which every block container has a new id. */
export function withFreshIds<T extends JsonNode>(node: T): T {
  const copy = (n: JsonNode): JsonNode => {
    const out: JsonNode = { ...n };
    if (n.attrs) out.attrs = { ...n.attrs };
    if (n.marks) out.marks = n.marks.map((m) => ({ ...m, ...(m.attrs ? { attrs: { ...m.attrs } } : {}) }));
    if (n.content) out.content = n.content.map(copy);
    if (n.type === "blockContainer") out.attrs = { ...out.attrs, id: newId() };
    return out;
  };
  return copy(node) as T;
}
