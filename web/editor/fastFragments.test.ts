import { expect, test } from "vitest";
import { Fragment, Schema, type ContentMatch } from "@tiptap/pm/model";
import { pageSchema } from "@/content/blocks";
import { installFastFragments, sharedEnds, WIDE_FRAGMENT } from "./fastFragments";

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

/** The library's own walk of a content expression over children [start, end). */
function plainMatch(match: ContentMatch, frag: Fragment, start = 0, end = frag.childCount): ContentMatch | null {
  let cur: ContentMatch | null = match;
  for (let i = start; cur && i < end; i++) cur = cur.matchType(frag.child(i).type);
  return cur;
}

test("wide fragments of one type are checked against content expressions as the library's walk checks them", () => {
  installFastFragments();
  const schema = new Schema({
    nodes: {
      doc: { content: "any+" },
      item: { content: "text*", marks: "" },
      other: { content: "text*" },
      any: { content: "(item | other)+" },
      many: { content: "item+" },
      even: { content: "(item item)+" },
      bounded: { content: "item{2,260}" },
      ended: { content: "item+ other" },
      text: {},
    },
    marks: { flag: {} },
  });
  const item = (i: number) => schema.nodes.item.create(null, i % 3 ? schema.text("x".repeat(1 + (i % 4))) : []);
  const base = Fragment.from(Array.from({ length: WIDE_FRAGMENT * 3 }, (_, i) => item(i)));
  const odd = Fragment.from(Array.from({ length: WIDE_FRAGMENT * 2 + 1 }, (_, i) => item(i)));
  // Made by the fast cuts, joins and replacements, and one of another type in the middle or at the end.
  const frags: [string, Fragment][] = [
    ["built whole", base],
    ["odd count", odd],
    ["cut", base.cut(base.child(0).nodeSize, base.size - base.lastChild!.nodeSize)],
    ["joined", base.append(odd)],
    ["joined with a narrow one", base.append(Fragment.from(item(1)))],
    ["a child replaced", base.replaceChild(9, item(2))],
    ["another type inside", base.replaceChild(200, schema.nodes.other.create())],
    ["another type at the end", base.append(Fragment.from(schema.nodes.other.create()))],
    ["replaced back to one type", base.replaceChild(200, schema.nodes.other.create()).replaceChild(200, item(4))],
  ];
  for (const [label, frag] of frags) {
    for (const name of ["many", "even", "bounded", "ended", "any"]) {
      const type = schema.nodes[name];
      const expected = plainMatch(type.contentMatch, frag);
      expect(type.contentMatch.matchFragment(frag), `${label} against ${name}`).toBe(expected);
      expect(type.validContent(frag), `${label} against ${name}`).toBe(!!expected?.validEnd);
      // Part of the children, from a match part-way.
      const from = plainMatch(type.contentMatch, frag, 0, 3);
      if (from) expect(from.matchFragment(frag, 3, frag.childCount - 2), `${label} against ${name}, in part`).toBe(plainMatch(from, frag, 3, frag.childCount - 2));
    }
  }
  // Children with marks are refused where the expression forbids them.
  const marked = Fragment.from(Array.from({ length: WIDE_FRAGMENT * 2 }, () => schema.text("y", [schema.marks.flag.create()])));
  expect(schema.nodes.item.validContent(marked)).toBe(false);
  expect(schema.nodes.other.validContent(marked)).toBe(true);
  // Out-of-range ends throw as before.
  expect(() => schema.nodes.many.contentMatch.matchFragment(base, 0, base.childCount + 1)).toThrow(RangeError);
});

test("wide fragments of different sizes are unequal, and equal ones still compare child by child", () => {
  installFastFragments();
  const frag = wide();
  const s = pageSchema();
  expect(frag.eq(frag.replaceChild(3, s.nodes.paragraph.create(null, s.text("a much longer text"))))).toBe(false);
  const copy = Fragment.fromArray(frag.content.map((c) => s.nodeFromJSON(c.toJSON())));
  expect(frag.eq(copy)).toBe(true);
  const sameSize = frag.replaceChild(2, s.nodes.paragraph.create(null, frag.child(2).content.size ? s.text("z".repeat(frag.child(2).content.size)) : []));
  expect(sameSize.size).toBe(frag.size);
  expect(frag.eq(sameSize)).toBe(frag.child(2).content.size === 0);
});

test("a wide fragment made from another knows which children at its ends it shares with it, through several makings", () => {
  installFastFragments();
  const s = pageSchema();
  const para = (t: string) => s.nodes.paragraph.create(null, s.text(t));
  const start = wide();
  const n = start.childCount;
  /** The children at each end that are the same nodes, by comparing them all. */
  const actual = (a: Fragment, b: Fragment) => {
    let p = 0;
    while (p < Math.min(a.childCount, b.childCount) && a.child(p) === b.child(p)) p++;
    let q = 0;
    while (q < Math.min(a.childCount, b.childCount) - p && a.child(a.childCount - 1 - q) === b.child(b.childCount - 1 - q)) q++;
    return { p, q };
  };
  // A block split in the middle: its text cut (a child replaced), then a block inserted after it (cut, joined, joined).
  const k = 200;
  const edited = start.replaceChild(k, para("cut short"));
  let offset = 0;
  for (let i = 0; i <= k; i++) offset += edited.child(i).nodeSize;
  const split = edited.cut(0, offset).append(Fragment.from(para("moved"))).append(edited.cut(offset));
  const cases: [string, Fragment, Fragment][] = [
    ["a child replaced", start, edited],
    ["a block inserted after it", edited, split],
    ["both, from the first", start, split],
    ["a cut from the start", start, start.cut(0, offset)],
    ["a cut to the end", start, start.cut(offset)],
    ["a cut by index to the end", start, (start as Fragment & { cutByIndex(a: number, b: number): Fragment }).cutByIndex(5, n)],
  ];
  for (const [label, older, newer] of cases) {
    const known = sharedEnds(older, newer);
    expect(known, label).not.toBeNull();
    const { p, q } = actual(older, newer);
    // Never more than is shared (a child cut whole at an edge is the same node, unknown here).
    expect(known!.prefix, label).toBeLessThanOrEqual(p);
    expect(known!.suffix, label).toBeLessThanOrEqual(q);
    expect(known!.prefix + known!.suffix, label).toBeGreaterThanOrEqual(p + q - 1);
  }
  expect(sharedEnds(start, split)).toEqual({ prefix: k, suffix: n - k - 1 });
  expect(sharedEnds(split, start)).toBeNull();
  expect(sharedEnds(wide(), wide())).toBeNull();
  expect(sharedEnds(start, start.cut(3, start.size - 3))).toBeNull();
});
