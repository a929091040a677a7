import { describe, expect, it } from "vitest";
import fc from "fast-check";
import * as Y from "yjs";
import {
  ancestorIdsOf,
  createNode,
  deleteNodeForever,
  getNode,
  listNodes,
  moveNode,
  nodesMap,
  repairTree,
  repairTreeAround,
} from "@/content/index-doc";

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

function play(ops: Op[]): Y.Doc[] {
  const docs = [new Y.Doc(), new Y.Doc()];
  for (const id of IDS) createNode(docs[0], { id, kind: "folder" });
  Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
  for (const o of ops) {
    const doc = docs[o.device];
    if (!getNode(doc, o.id)) continue;
    if (o.kind === "delete") deleteNodeForever(doc, o.id);
    else {
      try {
        moveNode(doc, o.id, o.parent);
      } catch {
        // refused moves change nothing
      }
    }
  }
  return docs;
}

function expectTree(doc: Y.Doc): void {
  for (const n of listNodes(doc)) {
    if (n.parentId !== null) expect(getNode(doc, n.parentId)).not.toBeNull();
    const path = ancestorIdsOf(doc, n.id);
    expect(getNode(doc, path[0])!.parentId).toBeNull();
  }
}

describe("tree repair after concurrent edits", () => {
  it("full pass: always leaves a tree that the other device agrees on", () => {
    fc.assert(
      fc.property(fc.array(op, { maxLength: 12 }), (ops) => {
        const docs = play(ops);
        Y.applyUpdate(docs[0], Y.encodeStateAsUpdate(docs[1]));
        Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
        repairTree(docs[0]);
        Y.applyUpdate(docs[1], Y.encodeStateAsUpdate(docs[0]));
        expect(repairTree(docs[1]).changed).toBe(false);
        expectTree(docs[0]);
      }),
      { numRuns: 300 },
    );
  });

  it("incremental pass over the nodes a remote update touched also leaves a tree", () => {
    fc.assert(
      fc.property(fc.array(op, { maxLength: 12 }), (ops) => {
        const [doc, other] = play(ops);
        const touched = new Set<string>();
        const nodes = nodesMap(doc);
        nodes.observeDeep((events) => {
          for (const e of events) {
            if (e.target === nodes) for (const k of (e as Y.YMapEvent<unknown>).keysChanged) touched.add(k);
            else touched.add(String(e.path[0]));
          }
        });
        Y.applyUpdate(doc, Y.encodeStateAsUpdate(other));
        repairTreeAround(doc, touched);
        expectTree(doc);
      }),
      { numRuns: 300 },
    );
  });
});
