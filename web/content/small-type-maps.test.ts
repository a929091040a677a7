import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { createIndexUndoManager, createNode, listNodes, moveNode, nodesMap, renameNode, trashNode } from "@/content/index-doc";
import { compactNodeMaps } from "@/content/index-doc/compact";
import { LOCAL } from "@/content/origins";
import { SMALL_MAP_LIMIT, SmallMap, installSmallTypeMaps } from "@/content/small-type-maps";

type Step = [op: "set" | "delete" | "clear", args: unknown[]];

/** Runs the steps on a Map and a SmallMap and checks after each that both answer the same. */
function compare(steps: readonly Step[]) {
  const map = new Map<unknown, unknown>();
  const small = new SmallMap<unknown, unknown>();
  for (const [op, args] of steps) {
    const a = (map as any)[op](...args);
    const b = (small as any)[op](...args);
    expect(typeof a === "boolean" ? a : a === map).toEqual(typeof b === "boolean" ? b : b === small);
    expect([...small.entries()]).toEqual([...map.entries()]);
    expect([...small]).toEqual([...map]);
    expect([...small.keys()]).toEqual([...map.keys()]);
    expect([...small.values()]).toEqual([...map.values()]);
    expect(small.size).toBe(map.size);
    for (const k of [...map.keys(), "missing"]) {
      expect(small.get(k)).toBe(map.get(k));
      expect(small.has(k)).toBe(map.has(k));
    }
    const seen: unknown[] = [];
    small.forEach((v, k, m) => {
      expect(m).toBe(small);
      seen.push([k, v]);
    });
    expect(seen).toEqual([...map.entries()]);
  }
  return small;
}

const keys = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `k${from + i}`);

describe("SmallMap", () => {
  it.each([
    [
      "a few entries",
      [
        ["set", ["a", 1]],
        ["set", ["b", 2]],
        ["set", ["a", 3]],
        ["set", ["c", 4]],
        ["delete", ["b"]],
        ["delete", ["missing"]],
        ["set", ["b", 5]],
        ["set", [NaN, 6]],
        ["set", [NaN, 7]],
        ["clear", []],
        ["set", ["d", 8]],
      ],
    ],
    [
      "growing past the limit, with changes before and after",
      [
        ...keys(SMALL_MAP_LIMIT).map((k, i): Step => ["set", [k, i]]),
        ["delete", ["k3"]],
        ["set", ["k3", "back at the end"]],
        ["set", ["k0", "changed in place"]],
        ["set", ["over", 1]],
        ["set", ["over2", 2]],
        ["delete", ["k5"]],
        ["set", ["k1", "changed after"]],
        ["set", ["k5", "back"]],
      ],
    ],
    ["a cleared big map", [...keys(SMALL_MAP_LIMIT + 5).map((k): Step => ["set", [k, k]]), ["clear", []], ["set", ["a", 1]]]],
  ] as [string, Step[]][])("answers like a Map: %s", (_name, steps) => {
    compare(steps);
  });

  it("visits entries added during forEach, as a Map does", () => {
    const small = new SmallMap<string, number>([["a", 1]]);
    const map = new Map<string, number>([["a", 1]]);
    for (const m of [small, map]) {
      let n = 0;
      m.forEach(() => {
        if (n++ < 3) m.set(`x${n}`, n);
      });
    }
    expect([...small]).toEqual([...map]);
  });

  it("shares keys in place", () => {
    const small = new SmallMap<string, number>([
      ["a", 1],
      ["b", 2],
    ]);
    const seen: string[] = [];
    small.shareKeys((k) => (seen.push(k), k));
    expect(seen).toEqual(["a", "b"]);
    expect([...small]).toEqual([
      ["a", 1],
      ["b", 2],
    ]);
  });
});

/**
 * The same edits on a fresh pair of documents with fixed client ids: an
 * index with a tree, a map that grows past the limit, a node deleted for good,
 * undo; and a page body. Returns what an observer saw and the documents.
 */
function edit() {
  const index = new Y.Doc();
  index.clientID = 1;
  const events: string[] = [];
  nodesMap(index).observeDeep((evs) => {
    for (const e of evs) if (e instanceof Y.YMapEvent) events.push([...e.keysChanged].sort().join(","));
  });
  const undo = createIndexUndoManager(index);
  createNode(index, { id: "f", kind: "folder", title: "Folder" });
  createNode(index, { id: "a", parentId: "f", title: "A" });
  createNode(index, { id: "b", parentId: "f", title: "B" });
  index.transact(() => renameNode(index, "a", "Renamed"), LOCAL);
  index.transact(() => moveNode(index, "b", null), LOCAL);
  undo.stopCapturing();
  index.transact(() => trashNode(index, "f"), LOCAL);
  undo.undo();
  const wide = index.getMap<number>("wide");
  index.transact(() => {
    for (let i = 0; i < SMALL_MAP_LIMIT + 10; i++) wide.set(`key${i}`, i);
  });
  index.transact(() => {
    wide.delete("key2");
    wide.set("key3", -3);
  });
  createNode(index, { id: "gone", title: "Deleted for good" });
  index.transact(() => nodesMap(index).delete("gone"));

  const page = treeToYDoc(
    docFromBlocks(Array.from({ length: 5 }, (_, i) => blockContainer(paragraph([{ type: "text", text: `Line ${i}` }]), [], { id: `block${i}` }))),
  );
  page.clientID = 2;
  return { index, page, events };
}

describe("installSmallTypeMaps", () => {
  beforeEach(() => void vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000));
  afterEach(() => void vi.restoreAllMocks());

  it("gives new types small maps and leaves documents, updates and events as they were", () => {
    const before = edit();
    expect(nodesMap(before.index)._map).toBeInstanceOf(Map);
    installSmallTypeMaps();
    installSmallTypeMaps();
    const after = edit();

    expect([...nodesMap(after.index).keys()].sort()).toEqual(["a", "b", "f"]);
    expect(nodesMap(after.index).get("a")!._map).toBeInstanceOf(SmallMap);
    expect(after.index.getMap("wide")._map).toBeInstanceOf(SmallMap);
    expect(after.events).toEqual(before.events);
    expect(after.index.getMap("wide").toJSON()).toEqual(before.index.getMap("wide").toJSON());
    expect(listNodes(after.index)).toEqual(listNodes(before.index));
    expect(Y.encodeStateAsUpdate(after.index)).toEqual(Y.encodeStateAsUpdate(before.index));
    expect(after.page.getXmlFragment("content").toJSON()).toEqual(before.page.getXmlFragment("content").toJSON());

    // Updates cross between a document with small maps and one without.
    const old = new Y.Doc();
    Y.applyUpdate(old, Y.encodeStateAsUpdate(before.index));
    expect(nodesMap(old)._map).toBeInstanceOf(SmallMap);
    renameNode(after.index, "b", "From the small side");
    Y.applyUpdate(before.index, Y.encodeStateAsUpdate(after.index, Y.encodeStateVector(before.index)));
    Y.applyUpdate(old, Y.encodeStateAsUpdate(before.index, Y.encodeStateVector(old)));
    expect(listNodes(old)).toEqual(listNodes(after.index));
    expect(listNodes(before.index)).toEqual(listNodes(after.index));

    // Loaded documents need no swap; their field names are shared all the same.
    expect(compactNodeMaps(old)).toBe(0);
    expect(listNodes(old)).toEqual(listNodes(after.index));
  });
});
