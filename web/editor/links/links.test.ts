// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { dedent, editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import { normalizeLink, linkHost } from "./normalize";
import { linkRequestFor, openCardLinkEditor, openLinkEditor, submitLink, type LinkRequest } from "./linkEditing";
import { linkToCard } from "./LinkEditor";
import { LinkHover } from "./linkHover";
import { pageTitleFrom, turnSelectionIntoPage, applyTextColor } from "../toolbars/formatItems";
import { LAST_COLOR_KEY } from "../toolbars/lastColor";

const make = editorsDestroyedAfterEach();

describe("link addresses", () => {
  it.each([
    ["example.com", "https://example.com"],
    ["  example.com/a?b=1 ", "https://example.com/a?b=1"],
    ["ada@example.com", "mailto:ada@example.com"],
    ["https://x.dev", "https://x.dev"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["localhost:3000", "https://localhost:3000"],
    ["/w/abc/p/def", "/w/abc/p/def"],
    ["#section", "#section"],
    ["javascript:alert(1)", null],
    ["JavaScript:alert(1)", null],
    ["data:text/html,x", null],
    ["vbscript:x", null],
    ["file:///etc/passwd", null],
    ["blob:https://x/1", null],
    ["two words", null],
    ["", null],
  ])("%j → %j", (value, href) => {
    expect(normalizeLink(value)).toBe(href);
  });

  it("shows the host without www", () => {
    expect(linkHost("https://www.example.com/a")).toBe("example.com");
    expect(linkHost("mailto:ada@example.com")).toBe("ada@example.com");
  });
});

describe("link editor", () => {
  it("links the selection, edits the whole link from a caret in it, and removes it when emptied", () => {
    const runtime = createEditorRuntime(() => ({}));
    const t = make("p: see docs|", { runtime });
    const end = t.editor.state.selection.from;
    t.editor.commands.setTextSelection({ from: end - 4, to: end });
    expect(openLinkEditor(t.editor, runtime)).toBe(true);
    expect(submitLink(t.editor, runtime, "javascript:alert(1)")).toBe(false);
    expect(submitLink(t.editor, runtime, "example.com")).toBe(true);
    t.editor.commands.setTextSelection(end - 2);
    const req = linkRequestFor(t.editor.state) as LinkRequest;
    expect([req.to - req.from, req.href]).toEqual([4, "https://example.com"]);
    openLinkEditor(t.editor, runtime);
    submitLink(t.editor, runtime, "");
    expect(t.editor.state.doc.textContent).toBe("see docs");
    let marks = 0;
    t.editor.state.doc.descendants((n) => void (marks += n.marks.length));
    expect(marks).toBe(0);
  });

  it("Card view turns a link covering its paragraph into a bookmark; a card's edited address must pass the bookmark rule", () => {
    const runtime = createEditorRuntime(() => ({}));
    const t = make("p: example.com|", { runtime });
    // The test DOM's selection loops on focusing a card view; focus is not what is tested here.
    t.editor.view.focus = () => {};
    t.editor.commands.setTextSelection({ from: 3, to: 14 });
    openLinkEditor(t.editor, runtime);
    submitLink(t.editor, runtime, "example.com");
    linkToCard(t.editor, runtime, { from: 3, to: 14, href: "https://example.com" });
    const container = t.editor.state.doc.firstChild!.firstChild!;
    expect([container.firstChild!.type.name, container.firstChild!.attrs.url]).toEqual(["bookmark", "https://example.com/"]);
    openCardLinkEditor(runtime, { blockId: container.attrs.id, from: 2, to: 3, url: "https://example.com/" });
    expect(submitLink(t.editor, runtime, "mailto:a@b.c")).toBe(false);
    expect(submitLink(t.editor, runtime, "norvane.test")).toBe(true);
    expect(t.editor.state.doc.firstChild!.firstChild!.firstChild!.attrs.url).toBe("https://norvane.test/");
  });

  it("does not open in a code block", () => {
    const runtime = createEditorRuntime(() => ({}));
    const t = make("code: abc|", { runtime });
    t.editor.commands.setTextSelection({ from: 3, to: 5 });
    expect(openLinkEditor(t.editor, runtime)).toBe(false);
  });
});

describe("colour panel and turn into page", () => {
  it("a yellow highlight becomes Mod-Shift-h's colour, also for a new editor", () => {
    localStorage.removeItem(LAST_COLOR_KEY);
    const runtime = createEditorRuntime(() => ({}));
    const t = make("p: word|", { runtime });
    t.editor.commands.setTextSelection({ from: 3, to: 7 });
    applyTextColor(t.editor, runtime, "highlight", "green");
    expect(runtime.lastHighlight.get()).toBe("green");
    expect(createEditorRuntime(() => ({})).lastHighlight.get()).toBe("green");
    expect(createEditorRuntime(() => ({})).lastColor.get()).toEqual({ kind: "highlight", color: "green" });
    localStorage.removeItem(LAST_COLOR_KEY);
  });

  it("three paragraphs become a page holding them with a mention in their place", async () => {
    const created: { title: string; blocks: unknown[] }[] = [];
    const runtime = createEditorRuntime(() => ({ pages: { createPage: (o: { title: string; blocks: unknown[] }) => (created.push(o), "pg1") } }));
    const t = make(dedent("p: one\np: two\np: three|"), { runtime });
    t.editor.commands.setTextSelection({ from: 3, to: t.editor.state.doc.content.size - 3 });
    expect(await turnSelectionIntoPage(t.editor, runtime)).toBe(true);
    expect(created[0].title).toBe("one two three");
    expect(created[0].blocks).toHaveLength(3);
    const group = t.editor.state.doc.firstChild!;
    expect(group.childCount).toBe(1);
    expect(group.firstChild!.firstChild!.firstChild!.type.name).toBe("pageMention");
    expect(pageTitleFrom("x".repeat(70))).toBe("x".repeat(60) + "…");
  });
});

describe("link toolbar hover", () => {
  const setup = () => {
    vi.useFakeTimers();
    const shown: (string | null)[] = [];
    const hover = new LinkHover<string>((t) => shown.push(t));
    return { hover, shown };
  };

  it("shows after 400 ms of rest and hides 250 ms after leaving", () => {
    const { hover, shown } = setup();
    hover.enterLink("a");
    vi.advanceTimersByTime(399);
    expect(shown).toEqual([]);
    hover.enterLink("a"); // moving over the link's children does not restart the wait
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(["a"]);
    hover.leaveLink();
    vi.advanceTimersByTime(249);
    expect(hover.current).toBe("a");
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(["a", null]);
    vi.useRealTimers();
  });

  it("a pass over a link shows nothing; the way to the toolbar keeps it", () => {
    const { hover, shown } = setup();
    hover.enterLink("a");
    vi.advanceTimersByTime(300);
    hover.leaveLink();
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual([]);

    hover.enterLink("a");
    vi.advanceTimersByTime(400);
    hover.leaveLink();
    vi.advanceTimersByTime(200);
    hover.enterToolbar();
    vi.advanceTimersByTime(1000);
    expect(hover.current).toBe("a");
    hover.leaveToolbar();
    vi.advanceTimersByTime(100);
    hover.enterLink("a"); // back on the same link: stays without a new wait
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual(["a"]);
    hover.reset();
    expect(shown).toEqual(["a", null]);
    vi.useRealTimers();
  });
});
