import { describe, expect, it } from "vitest";
import fc from "fast-check";
import * as Y from "yjs";
import { ancestorIdsOf, createNode, getNode, listNodes, moveNode, nodesMap, repairTree } from "@/content/index-doc";

const IDS = ["n0", "n1", "n2", "n3", "n4", "n5"];

type Op = { device: 0 | 1; kind: "move"; id: string; parent: string | null } | { device: 0 | 1; kind: "delete"; id: string };

const op: fc.Arbitrary<Op> = fc.oneof(
  fc.record({
    device: fc.constantFrom<0 | 1>(0, 1),
    kind: fc.constant("move" as const),
    id: fc.constantFrom(...IDS),
    parent: fc.constantFrom<string | null>(null, ...IDS),
  }),
  fc.record({ device: fc.constantFrom<0 | 1>(0, 1), kind: fc.constant("delete" as const), id: fc.constantFrom(...IDS) }),
);

describe("tree repair after concurrent edits", () => {
  it("always leaves a tree: every parent exists and no node is its own ancestor", () => {
    fc.assert(
      fc.property(fc.array(op, { maxLength: 12 }), (ops) => {
        const docs = [new Y.Doc(), new Y.Doc()];
        for (const id of IDS) createNode(docs[0], { id, kind: "folder" });
        Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
        for (const o of ops) {
          const doc = docs[o.device];
          if (!getNode(doc, o.id)) continue;
          if (o.kind === "delete") nodesMap(doc).delete(o.id);
          else {
            try {
              moveNode(doc, o.id, o.parent);
            } catch {
              // refused moves change nothing
            }
          }
        }
        Y.applyUpdate(docs[0], Y.encodeStateAsUpdate(docs[1]));
        Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
        repairTree(docs[0]);
        Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
        expect(repairTree(docs[1]).changed).toBe(false);
        for (const n of listNodes(docs[0])) {
          if (n.parentId !== null) expect(getNode(docs[0], n.parentId)).not.toBeNull();
          const path = ancestorIdsOf(docs[0], n.id);
          expect(path[0] && getNode(docs[0], path[0])!.parentId).toBeNull();
        }
      }),
      { numRuns: 300 },
    );
  });
});
