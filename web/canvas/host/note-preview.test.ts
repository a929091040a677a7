import { expect, test } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph, writeTreeToFragment } from "@/content/blocks";
import { notePreviewEntries } from "./note-preview";

const text = (t: string, marks?: { type: string }[]) => ({ type: "text", text: t, ...(marks ? { marks } : {}) });

test("a note's preview: headings by level, images, text cut, nested blocks, at most 14 entries, and the document left untouched", () => {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment("note:n1");
  const blocks = [
    blockContainer({ type: "heading", attrs: { level: 2 }, content: [text("Plan")] }),
    blockContainer({ type: "heading", attrs: { level: 5 }, content: [text("Deep")] }),
    blockContainer(paragraph([text("bold", [{ type: "bold" }]), text(" and   plain")]), [blockContainer(paragraph([text("child")]))]),
    blockContainer({ type: "image", attrs: { src: "blob:x" } }),
    blockContainer(paragraph([text("x".repeat(300))])),
    ...Array.from({ length: 20 }, (_, i) => blockContainer(paragraph([text(`row ${i}`)]))),
  ];
  writeTreeToFragment(fragment, docFromBlocks(blocks));
  // A block this program does not know (from a newer one) stays in the document.
  const group = fragment.get(0) as Y.XmlElement;
  doc.transact(() => group.insert(0, [new Y.XmlElement("futureBlock")]));
  let writes = 0;
  doc.on("update", () => writes++);

  const entries = notePreviewEntries(fragment);
  expect(entries).toHaveLength(14);
  expect(entries.slice(0, 6)).toEqual([
    { kind: "heading", level: 2, text: "Plan" },
    { kind: "heading", level: 3, text: "Deep" },
    { kind: "text", text: "bold and plain" },
    { kind: "text", text: "child" },
    { kind: "image", text: "" },
    { kind: "text", text: "x".repeat(240) },
  ]);
  expect(writes).toBe(0);
  expect((group.get(0) as Y.XmlElement).nodeName).toBe("futureBlock");
});
