import { describe, expect, it } from "vitest";
import { c, doc, p, txt } from "@/content/blocks/testTrees";
import { changesByContent, changesById } from "./changes";

const para = (id: string, text: string, kids: ReturnType<typeof c>[] = []) => c(p(txt(text)), kids, id);

describe("changesById", () => {
  it.each([
    ["nothing changed", doc(para("a", "A"), para("b", "B")), doc(para("a", "A"), para("b", "B")), []],
    [
      "removal runs anchor on the last surviving block",
      doc(para("a", "A"), para("b", "B", [para("b1", "B1")]), para("c", "C"), para("d", "D")),
      doc(para("c", "C")),
      [
        { k: "remove", blocks: ["a", "b", "b1"], after: null },
        { k: "remove", blocks: ["d"], after: "c" },
      ],
    ],
    [
      "inserts and changes in new-tree order, children excluded from the parent's key",
      doc(para("a", "A", [para("a1", "x")]), para("b", "B")),
      doc(para("n", "N"), para("a", "A", [para("a1", "y")]), para("b", "B!")),
      [
        { k: "insert", blocks: ["n"] },
        { k: "change", blocks: ["a1", "b"] },
      ],
    ],
  ])("%s", (_name, before, after, expected) => {
    expect(changesById(before, after)).toEqual(expected);
  });
});

describe("changesByContent", () => {
  it.each([
    ["same content under new ids", doc(para("a", "A"), para("b", "B")), doc(para("x", "A"), para("y", "B")), []],
    [
      "edited stretch pairs up, extras inserted",
      doc(para("a", "A"), para("b", "B"), para("c", "C")),
      doc(para("x", "A"), para("y", "B2"), para("z", "new"), para("w", "C")),
      [
        { k: "insert", blocks: ["z"] },
        { k: "change", blocks: ["y"] },
      ],
    ],
    [
      "extra old blocks removed after the stretch's last new block, else the last match",
      doc(para("a", "A"), para("b", "B"), para("c", "C"), para("d", "D")),
      doc(para("x", "A"), para("y", "B2"), para("w", "D")),
      [
        { k: "remove", blocks: ["c"], after: "y" },
        { k: "change", blocks: ["y"] },
      ],
    ],
    [
      "removed from the start",
      doc(para("a", "A"), para("b", "B")),
      doc(para("x", "B")),
      [{ k: "remove", blocks: ["a"], after: null }],
    ],
    [
      "nested ids do not count as content",
      doc(para("a", "A", [para("a1", "kid")])),
      doc(para("x", "A", [para("x1", "kid")])),
      [],
    ],
  ])("%s", (_name, before, after, expected) => {
    expect(changesByContent(before, after)).toEqual(expected);
  });

  it("gives one change step of every new id when the lists are too long to compare", () => {
    const many = (prefix: string, n: number) => doc(...Array.from({ length: n }, (_, i) => para(`${prefix}${i}`, `${prefix}${i}`)));
    const steps = changesByContent(many("o", 2001), many("n", 2001));
    expect(steps).toHaveLength(1);
    expect(steps[0]).toMatchObject({ k: "change" });
    expect(steps[0].blocks).toHaveLength(2001);
  });
});
