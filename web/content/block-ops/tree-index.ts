// Where each block of a page tree sits: its type, ancestors and descendants.
import { blockOf, childrenOf, containerId } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";

export interface BlockPlace {
  id: string;
  container: JsonNode;
  type: string;
  /** Ancestor containers, nearest last. */
  ancestors: JsonNode[];
}

export function indexTree(tree: JsonNode): Map<string, BlockPlace> {
  const places = new Map<string, BlockPlace>();
  const walk = (containers: readonly JsonNode[], ancestors: JsonNode[]): void => {
    for (const container of containers) {
      const id = containerId(container);
      if (id !== null && !places.has(id)) {
        places.set(id, { id, container, type: blockOf(container)?.type ?? "", ancestors });
      }
      const kids = childrenOf(container);
      if (kids.length > 0) walk(kids, [...ancestors, container]);
    }
  };
  for (const group of tree.content ?? []) if (group.type === "blockGroup") walk(group.content ?? [], []);
  return places;
}

/** The container and all containers below it, depth first. */
export function selfAndDescendants(container: JsonNode): JsonNode[] {
  const out: JsonNode[] = [container];
  for (const kid of childrenOf(container)) out.push(...selfAndDescendants(kid));
  return out;
}

/** Every container id in the list and below it, depth first. */
export function idsBelow(containers: readonly JsonNode[]): string[] {
  const out: string[] = [];
  for (const c of containers) {
    for (const node of selfAndDescendants(c)) {
      const id = containerId(node);
      if (id !== null) out.push(id);
    }
  }
  return out;
}
