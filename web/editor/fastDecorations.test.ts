import { describe, expect, it } from "vitest";
import { Schema } from "@tiptap/pm/model";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { installFastDecorationLookup } from "./fastDecorations";

const schema = new Schema({
  nodes: { doc: { content: "block+" }, block: { content: "text*", toDOM: () => ["p", 0] }, text: {} },
});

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
