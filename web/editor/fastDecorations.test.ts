import { describe, expect, it } from "vitest";
import { Schema } from "@tiptap/pm/model";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { Transform } from "@tiptap/pm/transform";
import { installFastDecorationLookup, oneChangeMaps } from "./fastDecorations";

// The library's own builder and mapping, kept before the fast ones are installed.
const libraryCreate = DecorationSet.create.bind(DecorationSet);
const libraryMap = DecorationSet.prototype.map;
const libraryAdd = DecorationSet.prototype.add;

const schema = new Schema({
  nodes: { doc: { content: "block+" }, block: { content: "text*", toDOM: () => ["p", 0] }, text: {} },
});

/** A set's shape without the children's sets that ended up empty (the library may keep them; they draw nothing). */
type Shape = { local: unknown[]; children: (number | Shape)[] };
function pruned(x: Shape): Shape {
  const children: (number | Shape)[] = [];
  for (let i = 0; i < x.children.length; i += 3) {
    const sub = pruned(x.children[i + 2] as Shape);
    if (sub.local.length || sub.children.length) children.push(x.children[i], x.children[i + 1], sub);
  }
  return { local: x.local, children };
}

describe("decoration lookup for children", () => {
  it("answers exactly as before, with node and inline decorations mixed", () => {
    const doc = schema.node("doc", null, Array.from({ length: 40 }, (_, i) => schema.node("block", null, schema.text(`block ${i}`))));
    const decos: Decoration[] = [];
    let pos = 0;
    doc.forEach((child, offset) => {
      decos.push(Decoration.node(offset, offset + child.nodeSize, { class: "n" }));
      pos = offset;
    });
    decos.push(Decoration.inline(3, 30, { class: "i" }), Decoration.inline(pos + 1, pos + 4, { class: "j" }));
    const set = DecorationSet.create(doc, decos);
    const before: string[] = [];
    const read = (offset: number, child: typeof doc.firstChild & object) =>
      JSON.stringify((set.forChild(offset, child) as DecorationSet).find().map((d) => [d.from, d.to]));
    doc.forEach((child, offset) => before.push(read(offset, child)));
    installFastDecorationLookup();
    const after: string[] = [];
    doc.forEach((child, offset) => after.push(read(offset, child)));
    expect(after).toEqual(before);
    expect(after.filter((x) => x !== "[]").length).toBeGreaterThan(2);
  });
});

const sets: [ReturnType<Schema["node"]>, Decoration[]][] = [];
const shape = (set: DecorationSet): unknown => {
  const s = set as unknown as { local: Decoration[]; children: (number | DecorationSet)[] };
  return {
    local: s.local.map((d) => [d.from, d.to, JSON.stringify((d as unknown as { type: { attrs?: unknown } }).type.attrs ?? null)]),
    children: s.children.map((c) => (typeof c === "number" ? c : shape(c))),
  };
};

describe("building a set from decorations", () => {
  const nested = new Schema({
    nodes: {
      doc: { content: "group" },
      group: { content: "item+", toDOM: () => ["div", 0] },
      item: { content: "para group?", toDOM: () => ["div", 0] },
      para: { content: "text*", toDOM: () => ["p", 0] },
      hr: { group: "x", toDOM: () => ["hr"] },
      text: {},
    },
  });
  const item = (text: string, kids?: ReturnType<typeof nested.node>[]) =>
    nested.node("item", null, [nested.node("para", null, text ? nested.text(text) : []), ...(kids ? [nested.node("group", null, kids)] : [])]);

  it("builds the same tree as the library's own builder", () => {
    const items = Array.from({ length: 30 }, (_, i) => item(i % 4 === 0 ? "" : `item ${i}`, i % 7 === 3 ? [item("kid a"), item("kid b")] : undefined));
    const doc = nested.node("doc", null, [nested.node("group", null, items)]);
    const decos: Decoration[] = [];
    doc.descendants((node, pos) => {
      if (node.type.name === "item" && pos % 3 === 0) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: "n" }));
      if (node.type.name === "para") {
        decos.push(Decoration.node(pos, pos + node.nodeSize, { "data-p": String(pos) }));
        decos.push(Decoration.widget(pos + 1, () => document.createElement("span"), { key: `w${pos}` }));
      }
    });
    // Inline decorations inside one block and across blocks, a zero-length one, an invalid node one.
    decos.push(Decoration.inline(5, 9, { class: "i" }), Decoration.inline(12, 140, { class: "x" }), Decoration.inline(20, 20, {}));
    decos.push(Decoration.node(3, 4, { class: "bad" }));
    // One that ends exactly where a block ends belongs to the level above.
    const third = doc.firstChild!.child(2);
    let thirdPos = 1;
    for (let k = 0; k < 2; k++) thirdPos += doc.firstChild!.child(k).nodeSize;
    decos.push(Decoration.inline(thirdPos + 3, thirdPos + third.nodeSize, { class: "edge" }));
    const reversed = [...decos].reverse();
    sets.push([doc, decos]);
    const before = shape(libraryCreate(doc, [...reversed]));
    installFastDecorationLookup();
    expect(DecorationSet.create).not.toBe(libraryCreate);
    const after = shape(DecorationSet.create(doc, [...reversed]));
    expect(after).toEqual(before);
    expect(DecorationSet.create(doc, [])).toBe(DecorationSet.empty);
  });
});

describe("mapping a set through an insertion", () => {
  it.each([
    ["blocks appended at the group's end", (size: number) => size - 1, true],
    ["blocks inserted between others", () => 1, false],
    ["text typed at a paragraph's start, where a widget stands", () => 3, false],
  ])("%s: the same set as the library's mapping", (_name, where, kept) => {
    const [doc, decos] = sets[0];
    installFastDecorationLookup();
    const set = DecorationSet.create(doc, decos);
    const at = where(doc.content.size);
    const $at = doc.resolve(at);
    const insert = $at.parent.type.name === "group" ? $at.parent.child(0).copy($at.parent.child(0).content) : doc.type.schema.text("typed");
    const tr = new Transform(doc).insert(at, [insert, insert]);
    const mapped = set.map(tr.mapping, tr.doc);
    expect(shape(mapped)).toEqual(shape(libraryMap.call(set, tr.mapping, tr.doc)));
    // A set kept through the insertion keeps its decorations themselves.
    const locals = (x: DecorationSet) => (x as unknown as { children: { local: Decoration[] }[] }).children[2].local;
    expect(locals(mapped)[0] === locals(set)[0]).toBe(kept);
    // Decorations added to inserted blocks are found there.
    if (insert.isText) return;
    const added = mapped.add(tr.doc, [Decoration.node(at, at + insert.nodeSize, { class: "new" })]);
    expect(added.find(at, at + insert.nodeSize).some((d) => d.from === at)).toBe(true);
  });
});

describe("adding decorations to a set", () => {
  it("gives the same tree as the library's own adding, into children that have a set and children that have none", () => {
    const [doc, decos] = sets[0];
    installFastDecorationLookup();
    const set = DecorationSet.create(doc, decos.filter((_, i) => i % 2 === 0));
    const more: Decoration[] = [];
    doc.descendants((node, pos) => {
      if (node.type.name === "item" && pos % 5 === 1) more.push(Decoration.node(pos, pos + node.nodeSize, { class: "added" }));
      if (node.type.name === "para" && pos % 4 === 0) more.push(Decoration.inline(pos + 1, pos + 1 + node.content.size, { class: "typed" }));
    });
    more.push(Decoration.inline(10, 90, { class: "across" }), Decoration.widget(1, () => document.createElement("b"), { key: "top" }));
    expect(more.length).toBeGreaterThan(6);
    const library = pruned(shape(libraryAdd.call(set, doc, [...more])) as Shape);
    expect(pruned(shape(set.add(doc, [...more].reverse())) as Shape)).toEqual(library);
    expect(set.add(doc, [])).toBe(set);
  });
});

describe("mapping a set through one change", () => {
  it("gives the same set as the library's mapping for typing and deleting anywhere", () => {
    const [doc, decos] = sets[0];
    installFastDecorationLookup();
    const set = DecorationSet.create(doc, decos);
    let checked = 0;
    const used = oneChangeMaps.used;
    doc.descendants((node, pos) => {
      if (!node.isTextblock) return true;
      // Typing at the start, inside and at the end of each paragraph, and deleting one character or all of its text.
      const edits: ((t: Transform) => Transform)[] = [
        (t) => t.insert(pos + 1, doc.type.schema.text("ab")),
        (t) => t.insert(pos + 1 + Math.floor(node.content.size / 2), doc.type.schema.text("c")),
        (t) => t.insert(pos + 1 + node.content.size, doc.type.schema.text("d")),
      ];
      if (node.content.size > 1) edits.push((t) => t.delete(pos + 2, pos + 3), (t) => t.delete(pos + 1, pos + 1 + node.content.size));
      for (const edit of edits) {
        const tr = edit(new Transform(doc));
        expect(pruned(shape(set.map(tr.mapping, tr.doc)) as Shape)).toEqual(pruned(shape(libraryMap.call(set, tr.mapping, tr.doc)) as Shape));
        checked++;
      }
      return false;
    });
    expect(checked).toBeGreaterThan(60);
    // Many of them (those not at a widget or a decoration's edge) took the one-change path.
    expect(oneChangeMaps.used - used).toBeGreaterThan(checked / 4);
  });
});
