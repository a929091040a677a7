// Reading and copying block trees in their JSON form.
import { newId } from "@/content/ids";
import type { JsonNode } from "./types";

/** The block content node of a container. */
export function blockOf(container: JsonNode): JsonNode | undefined {
  return container.content?.[0];
}

/** The child containers of a container (empty when it has no group). */
export function childrenOf(container: JsonNode): JsonNode[] {
  const group = container.content?.[1];
  return group?.type === "blockGroup" ? (group.content ?? []) : [];
}

/** Visits every container depth first, each before its children. */
export function forEachContainer(tree: JsonNode, visit: (container: JsonNode) => void): void {
  const walk = (node: JsonNode): void => {
    if (node.type === "blockContainer") visit(node);
    for (const child of node.content ?? []) {
      if (child.type === "blockContainer" || child.type === "blockGroup" || child.type === "doc") walk(child);
    }
  };
  walk(tree);
}

export function containerId(container: JsonNode): string | null {
  const id = container.attrs?.id;
  return typeof id === "string" && id !== "" ? id : null;
}

/** A copy in which every block container without an id has a fresh one. */
export function assignBlockIds<T extends JsonNode>(tree: T): T {
  const copy = (node: JsonNode): JsonNode => {
    const out: JsonNode = { ...node };
    if (node.attrs) out.attrs = { ...node.attrs };
    if (node.marks) out.marks = node.marks.map((m) => ({ ...m, ...(m.attrs ? { attrs: { ...m.attrs } } : {}) }));
    if (node.content) out.content = node.content.map(copy);
    if (node.type === "blockContainer" && containerId(node) === null) {
      out.attrs = { ...out.attrs, id: newId() };
    }
    return out;
  };
  return copy(tree) as T;
}
