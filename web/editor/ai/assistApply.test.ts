// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { TextSelection } from "@tiptap/pm/state";
import { dedent, editorsDestroyedAfterEach } from "../testing/harness";
import { insertBelow, insertDraft, replaceRange } from "./assistApply";
import { getAssistRange, setAssistRange } from "./assistRange";
import { assistRequestFor } from "./aiAssist";

const make = editorsDestroyedAfterEach();

function blocks(t: ReturnType<typeof make>): string[] {
  const out: string[] = [];
  t.editor.state.doc.descendants((node) => {
    if (node.type.name === "blockContainer") {
      const content = node.firstChild!;
      out.push(`${content.type.name}${content.attrs.level ?? ""}: ${content.textContent}`);
    }
    return true;
  });
  return out;
}

/** Selects `text` (its first occurrence) and returns the range. */
function select(t: ReturnType<typeof make>, text: string): { from: number; to: number } {
  let range: { from: number; to: number } | null = null;
  t.editor.state.doc.descendants((node, pos) => {
    if (range || !node.isText) return !range;
    const i = node.text!.indexOf(text);
    if (i >= 0) range = { from: pos + i, to: pos + i + text.length };
    return false;
  });
  t.editor.view.dispatch(t.editor.state.tr.setSelection(TextSelection.create(t.editor.state.doc, range!.from, range!.to)));
  return range!;
}

function apply(t: ReturnType<typeof make>, fn: (tr: import("@tiptap/pm/state").Transaction) => boolean) {
  const tr = t.editor.state.tr;
  expect(fn(tr)).toBe(true);
  t.editor.view.dispatch(tr);
}

describe("applying an assist result", () => {
  it.each<[string, string, string, string, string[]]>([
    ["part of a heading, one paragraph: only the words change", "h2: Plans for spring\np: body", "for spring", "**in** May", ["heading2: Plans in May", "paragraph: body"]],
    ["all of a paragraph, one paragraph", "p: old words\np: next", "old words", "new words", ["paragraph: new words", "paragraph: next"]],
    ["all of a heading: it becomes the result's blocks", "h1: Title\np: body", "Title", "Fresh", ["paragraph: Fresh", "paragraph: body"]],
    ["a multi-block result in one paragraph", "p: one two three", "two", "- a\n- b", ["paragraph: one  three", "bulletListItem: a", "bulletListItem: b"]],
  ])("Replace: %s", (_name, outline, selected, result, expected) => {
    const t = make(dedent(outline));
    const range = select(t, selected);
    apply(t, (tr) => replaceRange(tr, range, result));
    expect(blocks(t)).toEqual(expected);
  });

  it("Replace across blocks puts the blocks where the selection began; one undo brings the text back", async () => {
    const t = make(dedent("p: keep first\np: second part\np: tail"));
    const before = blocks(t);
    const a = select(t, "first");
    const b = select(t, "second");
    const range = { from: a.from, to: b.to };
    await new Promise((r) => setTimeout(r, 600));
    apply(t, (tr) => replaceRange(tr, range, "Merged one\n\nMerged two"));
    expect(blocks(t)).toEqual(["paragraph: keep  part", "paragraph: Merged one", "paragraph: Merged two", "paragraph: tail"]);
    t.press("Mod-z");
    expect(blocks(t)).toEqual(before);
  });

  it("Insert below goes after the block holding the end; Insert drafts inline or as blocks", () => {
    const t = make(dedent("p: alpha beta\np: omega"));
    apply(t, (tr) => insertBelow(tr, select(t, "beta"), "New *line*"));
    expect(blocks(t)).toEqual(["paragraph: alpha beta", "paragraph: New line", "paragraph: omega"]);
    const at = select(t, "omega").to;
    apply(t, (tr) => insertDraft(tr, at, " more"));
    expect(blocks(t).at(-1)).toBe("paragraph: omega more");

    const empty = make(dedent("p: x\np: |"));
    apply(empty, (tr) => insertDraft(tr, empty.editor.state.selection.from, "## Drafted"));
    expect(blocks(empty)).toEqual(["paragraph: x", "heading2: Drafted"]);
  });

  it("the range follows a remote edit made while the answer streams, so Replace writes only over the selection", () => {
    const t = make(dedent("p: hello world"));
    const range = select(t, "world");
    t.editor.view.dispatch(setAssistRange(t.editor.state.tr, range));
    // Another device types at the start of the paragraph.
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(t.doc));
    remote.on("update", (u: Uint8Array) => Y.applyUpdate(t.doc, u, "remote"));
    const group = remote.getXmlFragment("content").get(0) as Y.XmlElement;
    const para = (group.get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    (para.get(0) as Y.XmlText).insert(0, "oh ");
    expect(blocks(t)).toEqual(["paragraph: oh hello world"]);
    const live = getAssistRange(t.editor.state)!;
    expect(t.editor.state.doc.textBetween(live.from, live.to)).toBe("world");
    apply(t, (tr) => replaceRange(tr, live, "earth"));
    expect(blocks(t)).toEqual(["paragraph: oh hello earth"]);
  });

  it("the request carries the selection as Markdown and at most 2000 characters of context each side", () => {
    const t = make(dedent(`p: ${"a".repeat(2500)}\np: the x middle\np: ${"b".repeat(2500)}`));
    select(t, "middle");
    const req = assistRequestFor(t.editor.state);
    expect(req.selection).toBe("middle");
    expect(req.contextBefore).toHaveLength(2000);
    expect(req.contextBefore.endsWith("the x ")).toBe(true);
    expect(req.contextAfter).toHaveLength(2000);
    expect(req.contextAfter.startsWith("\n\nbbb")).toBe(true);
  });
});
