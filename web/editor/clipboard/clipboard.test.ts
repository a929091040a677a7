// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { dedent, editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import type { HostCallbacks } from "../hostCallbacks";
import { clipboardText, handleClipboardPaste, type ClipboardInput } from "./clipboard";
import { looksLikeMarkdown, parseTabSeparated } from "./detect";
import { insertFiles } from "./files";
import { pasteBlockList } from "./pasteBlocks";
import { textToBlocks } from "./clipboard";
import { choosePasteUrl, pasteUrlKey } from "./pasteUrl";

const make = editorsDestroyedAfterEach();

function setup(outline: string, host: HostCallbacks = {}) {
  const runtime = createEditorRuntime(() => host);
  const t = make(dedent(outline), { runtime });
  const paste = (data: Partial<ClipboardInput>) =>
    handleClipboardPaste({ editor: t.editor, runtime }, { html: "", text: "", files: [], plain: false, ...data }, null);
  return { ...t, runtime, paste };
}

describe("detection", () => {
  it.each([
    ["# Title", true],
    ["   ###### deep", true],
    ["- item", true],
    ["12) step", true],
    ["```js", true],
    ["> quoted", true],
    ["$$", true],
    ["| a | b |", true],
    ["* * *", true],
    ["some **bold** words", true],
    ["see [docs](https://x.dev)", true],
    ["an ![img](/a.png)", true],
    ["a [link](ftp://x)", false],
    ["#hashtag and plain text", false],
    ["price: 5 * 3 = 15", false],
  ])("%j looks like Markdown: %s", (text, expected) => {
    expect(looksLikeMarkdown(text)).toBe(expected);
  });

  it.each([
    ["a\tb\nc\td", false, [["a", "b"], ["c", "d"]]],
    ["a\tb\tc\nd\te", false, [["a", "b", "c"], ["d", "e", ""]]],
    ['"x\ty"\tz\n"he said ""hi"""\tw', false, [["x\ty", "z"], ['he said "hi"', "w"]]],
    ['"open\tz\nq\tw', false, [['"open', "z"], ["q", "w"]]],
    ["a\tb", false, null],
    ["a\tb", true, [["a", "b"]]],
    ["\ta\n\tb", false, null],
    ["a\tb\nc", false, null],
    ["no tabs\nhere", false, null],
  ])("tab-separated %j (in a table: %s)", (text, inTable, rows) => {
    expect(parseTabSeparated(text, inTable)).toEqual(rows);
  });
});

describe("paste decisions", () => {
  it.each([
    ["Markdown text becomes blocks", "p: |", { text: "# Plan\n\n- one\n- two" }, "h1: Plan\nul: one\nul: two|"],
    ["Shift keeps Markdown as text", "p: |", { text: "# Plan\n\n- one", plain: true }, "p: # Plan\np: - one|"],
    ["plain text splits at blank lines", "p: |", { text: "one\r\ntwo\n\n\nthree" }, "p: one\\ntwo\np: three|"],
    ["a lone paragraph goes inline at the caret", "p: ab|cd", { text: "XY" }, "p: abXY|cd"],
    ["HTML headings and lists arrive as blocks", "p: |", { html: "<h2>Title</h2><ul><li>a</li><li>b</li></ul>", text: "Title\na\nb" }, "h2: Title\nul: a\nul: b|"],
    ["paragraph-only HTML loses to Markdown text", "p: |", { html: "<p># Plan</p><p>- a</p>", text: "# Plan\n\n- a" }, "h1: Plan\nul: a|"],
    ["code blocks take the text as it is", "code: |", { text: "# not a heading", html: "<h1>x</h1>" }, "code: # not a heading|"],
    ["blocks split the text block in the middle", "p: ab|cd", { text: "# H\n\nmore" }, "p: ab\nh1: H\np: more|\np: cd"],
    ["blocks go after at the end of a block", "p: ab|", { text: "- x\n- y" }, "p: ab\nul: x\nul: y|"],
    ["blocks go before at offset 0", "p: |ab", { text: "- x\n- y" }, "ul: x\nul: y|\np: ab"],
    ["a spreadsheet range becomes a table", "p: |", { text: "a\tb\tc\td\n1\t2\t3\t4\n5\t6\t7\t8" }, null],
    ["a single row with two cells stays text outside a table", "p: |", { text: "a\tb" }, "p: a\tb|"],
  ])("%s", (_name, outline, data, expected) => {
    const t = setup(outline);
    expect(t.paste(data)).toBe(true);
    if (expected !== null) expect(t.outline()).toBe(dedent(expected));
    else {
      const table = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
      expect([table.type.name, table.childCount, table.firstChild!.childCount]).toEqual(["table", 3, 4]);
    }
  });

  it("an address over selected words links them; into an empty paragraph it is linked text", () => {
    const t = setup("p: see docs|");
    const { from } = t.editor.state.selection;
    t.editor.commands.setTextSelection({ from: from - 4, to: from });
    t.paste({ text: "https://example.com/docs" });
    const p = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
    expect(p.child(1).text).toBe("docs");
    expect(p.child(1).marks[0].attrs.href).toBe("https://example.com/docs");

    const e = setup("p: |");
    e.paste({ text: "https://example.com" });
    const q = e.editor.state.doc.firstChild!.firstChild!.firstChild!;
    expect([q.textContent, q.firstChild!.marks[0].type.name]).toEqual(["https://example.com", "link"]);
  });

  it.each([
    ["Escape removes the address", "Escape", "p: |"],
    ["Enter keeps it as a link", "Enter", "p: https://example.com|"],
  ])("an address pasted into an empty paragraph opens Paste as: %s", (_name, key, expected) => {
    const t = setup("p: |");
    t.paste({ text: "https://example.com" });
    expect(pasteUrlKey.getState(t.editor.state)).toMatchObject({ url: "https://example.com" });
    t.press(key);
    expect(pasteUrlKey.getState(t.editor.state)).toBeNull();
    expect(t.outline()).toBe(expected);
  });

  it("Paste as Card turns the address into a bookmark", () => {
    const t = setup("p: |");
    t.paste({ text: "https://example.com" });
    choosePasteUrl(t.editor.view, "card");
    const first = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
    expect([first.type.name, first.attrs.url]).toEqual(["bookmark", "https://example.com"]);
  });

  it("pasted editor blocks get fresh ids", () => {
    const t = setup("p: one\nh2: two|");
    const slice = t.editor.state.doc.slice(1, t.editor.state.doc.firstChild!.nodeSize - 1);
    const html = '<div data-pm-slice="1 1 []"></div>';
    handleClipboardPaste({ editor: t.editor, runtime: t.runtime }, { html, text: "one", files: [], plain: false }, slice);
    expect(t.outline()).toBe(dedent("p: one\nh2: two\np: one\nh2: two|"));
    const group = t.editor.state.doc.firstChild!;
    const ids = [0, 1, 2, 3].map((i) => group.child(i).attrs.id);
    expect(new Set(ids).size).toBe(4);
  });

  it("a table clamped on paste says what was kept", () => {
    const notices: string[] = [];
    const t = setup("p: |", { onNotice: (n) => notices.push(n.message) });
    const rows = Array.from({ length: 1500 }, (_, i) => `${i}\tx`).join("\n");
    t.paste({ text: rows });
    expect(notices).toEqual(["Pasted the first 1,000 rows of 1,500"]);
  });
});

describe("copy", () => {
  it("writes unmarked text of one block as it is and anything richer as Markdown", () => {
    const t = setup("p: hello world|\nh2: Title\nul: item");
    const doc = t.editor.state.doc;
    expect(clipboardText(t.editor.state, doc.slice(5, 10))).toBe("llo w");
    expect(clipboardText(t.editor.state, doc.slice(0, doc.content.size))).toBe("hello world\n\n## Title\n\n- item");
  });
});

describe("large paste", () => {
  it("pastes 12,000 blocks in chunks of 500 as one undo step, read-only meanwhile, restoring the host's current state", () => {
    const t = setup("p: before|");
    const blocks = textToBlocks(t.editor.state.schema, Array.from({ length: 12000 }, (_, i) => `p${i}`).join("\n\n"));
    const queue: (() => void)[] = [];
    const progress: string[] = [];
    let hostEditable = true;
    pasteBlockList(t.editor, blocks, { schedule: (run) => queue.push(run), onProgress: (p) => progress.push(`${p.state} ${p.done}`), hostEditable: () => hostEditable });
    expect(t.editor.isEditable).toBe(false);
    let frames = 0;
    while (queue.length) {
      if (++frames === 10) hostEditable = false;
      queue.shift()!();
    }
    expect(progress.slice(0, 3)).toEqual(["start 0", "progress 500", "progress 1000"]);
    expect(progress.at(-1)).toBe("done 12000");
    expect(frames).toBe(23);
    expect(t.editor.state.doc.firstChild!.childCount).toBe(12001);
    // The page turned read-only during the paste stays read-only.
    expect(t.editor.isEditable).toBe(false);
    t.editor.setEditable(true);
    t.editor.commands.undo();
    expect(t.outline()).toBe("p: before|");
  });

  it("stops cleanly when the editor is destroyed midway", () => {
    const t = setup("p: |");
    const blocks = textToBlocks(t.editor.state.schema, Array.from({ length: 6000 }, (_, i) => `p${i}`).join("\n\n"));
    const queue: (() => void)[] = [];
    const states: string[] = [];
    pasteBlockList(t.editor, blocks, { schedule: (run) => queue.push(run), onProgress: (p) => states.push(p.state) });
    t.destroy();
    while (queue.length) queue.shift()!();
    expect(states.at(-1)).toBe("done");
  });
});

describe("files", () => {
  const file = (name: string, type: string) => new File(["x"], name, { type });

  it("inserts a picture and a PDF in order with one empty paragraph after, at the block kept by id", async () => {
    const host: HostCallbacks = {
      uploadImage: vi.fn(async () => "blob:aa"),
      uploadFile: vi.fn(async (f: File) => ({ src: "blob:bb", name: f.name, size: 1, mime: f.type })),
    };
    const t = setup("p: first\np: |", host);
    const done = insertFiles(t.editor.view, [file("Shot.png", "image/png"), file("doc.pdf", "application/pdf")], () => host);
    // An edit above while the uploads run does not misplace them.
    t.editor.commands.insertContentAt(1 + 2, "X");
    expect(await done).toBe(2);
    const group = t.editor.state.doc.firstChild!;
    expect([...Array(group.childCount).keys()].map((i) => group.child(i).firstChild!.type.name)).toEqual(["paragraph", "image", "attachment", "paragraph"]);
    expect(group.child(1).firstChild!.attrs.alt).toBe("Shot");
  });

  it("attaches a picture the host cannot read, and skips other failures", async () => {
    const host: HostCallbacks = {
      uploadImage: vi.fn(async (f: File) => {
        throw new Error(f.name === "bad.png" ? "This image could not be read. Try another file." : "Could not save that image. Try again.");
      }),
      uploadFile: vi.fn(async (f: File) => ({ src: "blob:cc", name: f.name, size: 1, mime: f.type })),
    };
    const t = setup("p: |", host);
    expect(await insertFiles(t.editor.view, [file("bad.png", "image/png"), file("full.png", "image/png")], () => host)).toBe(1);
    expect(t.editor.state.doc.firstChild!.firstChild!.firstChild!.type.name).toBe("attachment");
  });
});
