import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { planLoad, splitUpdate } from "./update-pieces";

/** A page-like fragment: `n` blocks of an element with an id attribute and text. */
function addBlocks(doc: Y.Doc, at: number, n: number, tag: string): void {
  const group = doc.getXmlFragment("content");
  const blocks = Array.from({ length: n }, (_, i) => {
    const el = new Y.XmlElement("blockContainer");
    el.setAttribute("id", `${tag}-${at + i}`);
    const text = new Y.XmlText();
    text.insert(0, `${tag} block ${at + i} with some text ✓ 𝄞 and more`);
    el.insert(0, [text]);
    return el;
  });
  group.insert(Math.min(at, group.length), blocks);
}

/** Applies the pieces one by one; none may leave structs or deletions pending. */
function applyPieces(pieces: Uint8Array[]): Y.Doc {
  const doc = new Y.Doc({ gc: false });
  for (const piece of pieces) {
    Y.applyUpdate(doc, piece);
    expect(doc.store.pendingStructs).toBeNull();
    expect(doc.store.pendingDs).toBeNull();
  }
  return doc;
}

function expectSame(a: Y.Doc, b: Y.Doc): void {
  expect(Y.encodeStateVector(b)).toEqual(Y.encodeStateVector(a));
  expect(b.getXmlFragment("content").toJSON()).toEqual(a.getXmlFragment("content").toJSON());
  expect(b.getMap("meta").toJSON()).toEqual(a.getMap("meta").toJSON());
  expect(Y.equalDeleteSets(Y.createDeleteSetFromStructStore(b.store), Y.createDeleteSetFromStructStore(a.store))).toBe(true);
}

/** Several clients' edits synced back and forth: inserts between each other's blocks, deletions, formatting, attributes. */
function editedByMany(gc = true): Y.Doc {
  const docs = [1, 2, 3].map((client) => {
    const d = new Y.Doc({ gc });
    d.clientID = client * 1000;
    return d;
  });
  const sync = () => {
    for (const a of docs) for (const b of docs) if (a !== b) Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)));
  };
  addBlocks(docs[0], 0, 120, "a");
  sync();
  for (let round = 0; round < 6; round++) {
    docs.forEach((d, k) => {
      const group = d.getXmlFragment("content");
      addBlocks(d, (round * 17 + k * 29) % group.length, 15, `r${round}c${k}`);
      group.delete((round * 11 + k * 7) % (group.length - 5), 3);
      const el = group.get((round * 5 + k) % group.length) as Y.XmlElement;
      el.setAttribute("textColor", `c${round}`);
      const text = el.get(0) as Y.XmlText;
      text.format(0, 4, { bold: true });
      text.delete(2, 3);
      d.getMap("meta").set(`k${k}`, { round, list: [1, "two", null] });
    });
    if (round % 2 === 0) sync();
  }
  sync();
  return docs[0];
}

/** A page stored as a snapshot and a later update that adds blocks and deletes some it had. */
function storedWithTail(): { source: Y.Doc; base: Uint8Array; tail: Uint8Array } {
  const source = editedByMany(false);
  const before = Y.encodeStateVector(source);
  const base = Y.encodeStateAsUpdate(source);
  addBlocks(source, 40, 300, "tail");
  source.getXmlFragment("content").delete(5, 30);
  return { source, base, tail: Y.encodeStateAsUpdate(source, before) };
}

describe("splitting a stored update into pieces", () => {
  test("a long page by one client comes back as the same document, piece by piece", () => {
    const source = new Y.Doc();
    addBlocks(source, 0, 3000, "p");
    source.getXmlFragment("content").delete(100, 400);
    const update = Y.encodeStateAsUpdate(source);
    const pieces = splitUpdate(update, 1000)!;
    expect(pieces.length).toBeGreaterThan(5);
    expectSame(source, applyPieces(pieces));
  });

  test.each([
    [10, true],
    [97, false],
    [5000, false],
  ])("the edits of several clients, in pieces of %i structs, keep their order and deletions (collected: %s)", (size, gc) => {
    const source = editedByMany(gc);
    const update = Y.encodeStateAsUpdate(source);
    // A merged snapshot (as stored after compaction) reads the same.
    const merged = Y.mergeUpdates([Y.encodeStateAsUpdate(source, new Uint8Array([0])), new Uint8Array([0, 0])]);
    for (const whole of [update, merged]) expectSame(source, applyPieces(splitUpdate(whole, size)!));
  });

  test("a page typed and erased here and there keeps its thousands of deleted ranges across small pieces", () => {
    const source = new Y.Doc({ gc: false });
    addBlocks(source, 0, 400, "e");
    const group = source.getXmlFragment("content");
    for (let i = 0; i < 400; i++) {
      const text = (group.get(i) as Y.XmlElement).get(0) as Y.XmlText;
      for (let k = 0; k < 8; k++) text.delete(2 * k + 1, 1);
    }
    group.delete(10, 50);
    expectSame(source, applyPieces(splitUpdate(Y.encodeStateAsUpdate(source), 37)!));
  });

  test("a later update, applied in pieces over the document it follows, deletes what it deleted before it", () => {
    const { source, base, tail } = storedWithTail();
    const doc = applyPieces([base, ...splitUpdate(tail, 50)!]);
    expectSame(source, doc);
  });

  test("a small update comes back as it is; bytes that are not an update of this kind give null", () => {
    const source = new Y.Doc();
    addBlocks(source, 0, 3, "s");
    const update = Y.encodeStateAsUpdate(source);
    expect(splitUpdate(update, 1000)).toEqual([update]);
    expect(splitUpdate(Y.encodeStateAsUpdateV2(editedByMany()), 10)).toBeNull();
    expect(splitUpdate(update.subarray(0, update.length - 3), 2)).toBeNull();
    expect(splitUpdate(new Uint8Array([1, 2, 3, 4, 5]), 2)).toBeNull();
  });

  test("a load plan's pieces build the same document over every stored part; an unreadable part leaves no plan to go by", () => {
    const { source, base, tail } = storedWithTail();
    const plan = planLoad([base, tail], { size: 50, fromBytes: 0, root: "content" });
    expect(plan.parts.length).toBeGreaterThan(4);
    expectSame(source, applyPieces(plan.parts));
    // Every hazard names a piece of the plan.
    for (let i = 0; i < plan.hazards!.length; i += 4) expect(plan.hazards![i]).toBeLessThan(plan.parts.length);
    const broken = planLoad([base, new Uint8Array([1, 2, 3])], { size: 50, fromBytes: 0, root: "content" });
    expect(broken.hazards).toBeNull();
    expect(broken.parts.at(-1)).toEqual(new Uint8Array([1, 2, 3]));
  });
});
