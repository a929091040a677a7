import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import {
  createIndexUndoManager,
  createNode,
  getNode,
  listNodes,
  moveNode,
  nodesMap,
  renameNode,
  setNodeCover,
  trashNode,
} from "@/content/index-doc";
import { compactNodeMaps } from "@/content/index-doc/compact";
import { LOCAL } from "@/content/origins";

/** Two documents with the same tree: one as loaded, one compacted after loading. */
function loadedPair() {
  const source = new Y.Doc();
  createNode(source, { id: "f", kind: "folder", title: "Folder" });
  createNode(source, { id: "a", parentId: "f", title: "A" });
  createNode(source, { id: "b", parentId: "f", title: "B" });
  const state = Y.encodeStateAsUpdate(source);
  const plain = new Y.Doc();
  const compact = new Y.Doc();
  Y.applyUpdate(plain, state);
  Y.applyUpdate(compact, state);
  expect(compactNodeMaps(compact)).toBe(3);
  return { source, plain, compact };
}

const snapshot = (doc: Y.Doc) => ({ json: nodesMap(doc).toJSON(), nodes: listNodes(doc) });

describe("compactNodeMaps", () => {
  // Both documents get the same edit times.
  beforeEach(() => void vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000));
  afterEach(() => void vi.restoreAllMocks());

  it("leaves reads, writes, events, undo and sync as they are on the loaded document", () => {
    const { source, plain, compact } = loadedPair();
    expect(snapshot(compact)).toEqual(snapshot(plain));
    expect(getNode(compact, "a")).toEqual(getNode(plain, "a"));
    expect(nodesMap(compact).get("a")!.size).toBe(nodesMap(plain).get("a")!.size);

    const events: Record<string, string[][]> = { plain: [], compact: [] };
    const undos = { plain: createIndexUndoManager(plain), compact: createIndexUndoManager(compact) };
    for (const [name, doc] of [["plain", plain], ["compact", compact]] as const) {
      nodesMap(doc).observeDeep((evs) => {
        for (const e of evs) if (e instanceof Y.YMapEvent) events[name].push([...e.keysChanged].sort());
      });
      doc.transact(() => {
        renameNode(doc, "a", "Renamed");
        setNodeCover(doc, "a", { kind: "url", value: "https://example.com/c.png", positionY: 30 });
      }, LOCAL);
      doc.transact(() => moveNode(doc, "b", null), LOCAL);
      doc.transact(() => trashNode(doc, "f"), LOCAL);
      doc.transact(() => nodesMap(doc).get("a")!.delete("icon"), LOCAL);
    }
    expect(events.compact).toEqual(events.plain);
    expect(snapshot(compact)).toEqual(snapshot(plain));

    undos.plain.undo();
    undos.compact.undo();
    expect(snapshot(compact)).toEqual(snapshot(plain));
    undos.plain.undo();
    undos.compact.undo();
    expect(snapshot(compact)).toEqual(snapshot(plain));

    // A change from elsewhere lands on both; what each sends back rebuilds it.
    renameNode(source, "b", "From another device");
    const remote = Y.encodeStateAsUpdate(source, Y.encodeStateVector(plain));
    Y.applyUpdate(plain, remote);
    Y.applyUpdate(compact, Y.encodeStateAsUpdate(source, Y.encodeStateVector(compact)));
    expect(snapshot(compact)).toEqual(snapshot(plain));
    const rebuilt = new Y.Doc();
    Y.applyUpdate(rebuilt, Y.encodeStateAsUpdate(compact));
    expect(snapshot(rebuilt)).toEqual(snapshot(compact));
  });

  it("swaps only the maps it has not swapped yet", () => {
    const { compact } = loadedPair();
    createNode(compact, { id: "c", title: "New" });
    expect(compactNodeMaps(compact)).toBe(1);
    expect(compactNodeMaps(compact)).toBe(0);
    expect(getNode(compact, "c")?.title).toBe("New");
  });
});
