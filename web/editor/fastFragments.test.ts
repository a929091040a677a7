import { expect, test } from "vitest";
import { Fragment } from "@tiptap/pm/model";
import { pageSchema } from "@/content/blocks";
import { installFastFragments, WIDE_FRAGMENT } from "./fastFragments";

/** A wide fragment of paragraphs of varied sizes (some empty), and the plain walk's answers. */
function wide() {
  const s = pageSchema();
  const nodes = Array.from({ length: WIDE_FRAGMENT * 3 }, (_, i) =>
    s.nodes.paragraph.create(null, i % 7 === 0 ? [] : [s.text("x".repeat(1 + (i % 5)))]),
  );
  return Fragment.from(nodes);
}

function walkIndex(frag: Fragment, pos: number) {
  for (let i = 0, cur = 0; ; i++) {
    const end = cur + frag.child(i).nodeSize;
    if (end >= pos) return end === pos ? { index: i + 1, offset: end } : { index: i, offset: cur };
    cur = end;
  }
}

/** `findIndex` is internal to the model; its shape as used here. */
type Findable = Fragment & { findIndex(pos: number): { index: number; offset: number } };

test("a wide fragment finds every position's child, and walks and cuts every range, as the plain walk does", () => {
  const frag = wide() as Findable;
  const expected = [];
  for (let pos = 1; pos < frag.size; pos++) expected.push(walkIndex(frag, pos));
  const ranges: [number, number][] = [[0, frag.size], [1, 2], [37, 38], [50, 400], [frag.size - 3, frag.size]];
  const visit = (from: number, to: number) => {
    const seen: string[] = [];
    frag.nodesBetween(from, to, (node, pos, parent, index) => void seen.push(`${node.type.name}@${pos}/${index}/${parent?.type.name ?? "-"}`));
    return seen;
  };
  const plain = ranges.map(([a, b]) => visit(a, b));
  const cuts = ranges.map(([a, b]) => frag.cut(a, b).toJSON());
  installFastFragments();
  for (let pos = 1; pos < frag.size; pos++) expect({ ...frag.findIndex(pos) }).toEqual(expected[pos - 1]);
  expect(ranges.map(([a, b]) => visit(a, b))).toEqual(plain);
  expect(ranges.map(([a, b]) => frag.cut(a, b).toJSON())).toEqual(cuts);
  expect(frag.cut(40, 40).size).toBe(0);
  expect(frag.findIndex(0)).toMatchObject({ index: 0, offset: 0 });
  expect(frag.findIndex(frag.size)).toMatchObject({ index: frag.childCount, offset: frag.size });
  expect(() => frag.findIndex(frag.size + 1)).toThrow(RangeError);
});
