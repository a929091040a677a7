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

/** A fragment's children and size as the plain walk sees them, and every position's child found against a walk. */
function expectSound(frag: Fragment) {
  const f = frag as Findable;
  let size = 0;
  f.forEach((c) => (size += c.nodeSize));
  expect(f.size).toBe(size);
  for (let pos = 1; pos < f.size; pos += 3) expect({ ...f.findIndex(pos) }).toEqual(walkIndex(f, pos));
}

/** The children the library's cut keeps between two positions (whole or cut at the edges), as JSON. */
function plainCut(frag: Fragment, from: number, to: number) {
  const out: unknown[] = [];
  let pos = 0;
  frag.forEach((child) => {
    const end = pos + child.nodeSize;
    if (end > from && pos < to) {
      const part = pos < from || end > to ? (child.isText ? child.cut(Math.max(0, from - pos), to - pos) : child.cut(Math.max(0, from - pos - 1), Math.min(child.content.size, to - pos - 1))) : child;
      out.push(part.toJSON());
    }
    pos = end;
  });
  return out;
}

test("wide fragments made by cutting, joining and replacing a child hold what the plain walk gives, and find their children", () => {
  installFastFragments();
  const s = pageSchema();
  const frag = wide();
  const size = frag.size;
  // Edges inside children, on their boundaries, and at the ends.
  const ranges: [number, number][] = [[1, size - 1], [2, size], [0, size - 5], [3, 900], [frag.child(0).nodeSize, size - frag.lastChild!.nodeSize], [100, 101], [10, 10 + 130 * 3]];
  for (const [a, b] of ranges) {
    const part = frag.cut(a, b);
    expect((part.toJSON() as unknown[] | null) ?? []).toEqual(plainCut(frag, a, b));
    expectSound(part);
    // A cut of a cut.
    const inner = part.cut(5, part.size - 5);
    expect((inner.toJSON() as unknown[] | null) ?? []).toEqual(plainCut(part, 5, part.size - 5));
    expectSound(inner);
  }
  const byIndex = (frag as Fragment & { cutByIndex(a: number, b: number): Fragment }).cutByIndex(7, 300);
  expect(byIndex.content).toEqual(frag.content.slice(7, 300));
  expectSound(byIndex);
  // Joined: wide to narrow, narrow to wide, wide to wide, and a text join at the seam.
  const narrow = Fragment.from([s.nodes.paragraph.create(null, s.text("tail"))]);
  for (const [x, y] of [[frag, narrow], [narrow, frag], [frag, frag]] as const) {
    const joined = x.append(y);
    expect(joined.content).toEqual([...x.content, ...y.content]);
    expectSound(joined);
  }
  const texts = Fragment.from(Array.from({ length: WIDE_FRAGMENT + 2 }, (_, i) => s.text(String(i), i % 2 ? [s.marks.bold.create()] : [])));
  const seam = texts.append(Fragment.from(s.text("z", [s.marks.bold.create()])));
  expect(seam.childCount).toBe(texts.childCount);
  expect(seam.lastChild!.text).toBe(`${WIDE_FRAGMENT + 1}z`);
  // A child replaced, bigger and smaller, after the ends were found and before.
  let replaced: Fragment = frag;
  for (const [i, text] of [[5, "longer text here"], [200, ""], [frag.childCount - 1, "end"]] as const) {
    (replaced as Findable).findIndex(3);
    replaced = replaced.replaceChild(i, s.nodes.paragraph.create(null, text ? s.text(text) : []));
    expectSound(replaced);
  }
  const fresh = wide().replaceChild(9, s.nodes.paragraph.create(null, s.text("q")));
  expectSound(fresh);
});
