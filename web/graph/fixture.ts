// A small tree builder for graph tests.
import type { IndexNode } from "@/content/index-doc";

export function treeNode(id: string, fields: Partial<IndexNode> = {}): IndexNode {
  return { id, kind: "page", title: id, parentId: null, order: "a0", movedAt: 0, createdAt: 0, createdBy: "", updatedAt: 0, ...fields };
}

export function link(source: string, target: string, count = 1, kind = 1) {
  return { source, target, kind, count };
}
