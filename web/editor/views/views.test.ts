// @vitest-environment happy-dom
import { beforeAll, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph, writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import type { HostCallbacks } from "../hostCallbacks";
import { dateLabel, mentionLabel, type PageRefInfo } from "./mentions";
import { UNAVAILABLE } from "./embedded";
import { typeset, loadKatex, renderMath } from "./math";
import { equationRuntime } from "./equation";
import { NodeSelection } from "@tiptap/pm/state";

const makeEditor = editorsDestroyedAfterEach();

// Views draw at once where visibility cannot be observed.
beforeAll(() => vi.stubGlobal("IntersectionObserver", undefined));

function editorWith(blocks: JsonNode[], callbacks: HostCallbacks = {}, editable = true) {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment("content"), docFromBlocks(blocks));
  const runtime = createEditorRuntime(() => callbacks);
  const t = makeEditor("", { doc, runtime, editable });
  return { ...t, runtime, dom: t.editor.view.dom as HTMLElement };
}

const page = (over: Partial<PageRefInfo> = {}): PageRefInfo => ({ title: "Plans", trashed: false, encrypted: false, ...over });

describe("page mentions", () => {
  it.each([
    [{ status: "unknown" } as const, "Page", "Page"],
    [{ status: "deleted" } as const, "Deleted page", "Deleted page"],
    [{ status: "page", page: page() } as const, "Plans", "Plans"],
    [{ status: "page", page: page({ title: " " }) } as const, "Untitled", "Untitled"],
    [{ status: "page", page: page({ trashed: true }) } as const, "Plans", "Plans (in trash)"],
    [{ status: "page", page: page({ encrypted: true }) } as const, "Plans", "Plans (end-to-end encrypted)"],
  ])("%j reads %s", (state, title, tooltip) => {
    expect(mentionLabel(state)).toMatchObject({ title, tooltip });
  });

  it("follows the page through the host and opens it on click", () => {
    const listeners = new Map<string, (p: PageRefInfo | null) => void>();
    const opened: string[] = [];
    const callbacks: HostCallbacks = {
      pages: { resolvePage: (id: string, l: (p: PageRefInfo | null) => void) => (listeners.set(id, l), () => listeners.delete(id)) },
      onOpenPage: (id) => opened.push(id),
    };
    const text = [{ type: "text", text: "Start with the " }, { type: "pageMention", attrs: { pageId: "pg1" } }, { type: "text", text: "." }];
    const { dom } = editorWith([blockContainer(paragraph(text))], callbacks);
    const mention = dom.querySelector<HTMLElement>(".qv-mention")!;
    expect(mention.textContent).toContain("Page");
    listeners.get("pg1")!(page({ title: "Welcome canvas" }));
    expect(dom.querySelector("p, [data-content-type=paragraph]")!.textContent).toContain("Start with the Welcome canvas.");
    listeners.get("pg1")!(page({ title: "Welcome canvas", trashed: true }));
    expect(mention.classList.contains("is-trashed")).toBe(true);
    expect(mention.title).toBe("Welcome canvas (in trash)");
    listeners.get("pg1")!(null);
    expect(mention.textContent).toContain("Deleted page");
    mention.click();
    expect(opened).toEqual(["pg1"]);
  });
});

describe("date mentions", () => {
  it.each([
    ["2024-03-05", "Mar 5, 2024", true],
    ["2024-02-29", "Feb 29, 2024", true],
    ["2024-02-30", "2024-02-30", false],
    ["2023-13-01", "2023-13-01", false],
    ["tomorrow", "tomorrow", false],
  ])("%s shows %s", (date, text, valid) => {
    expect(dateLabel(date, "en-US")).toMatchObject({ text, valid });
  });

  it("opens only a real day", () => {
    const opened: string[] = [];
    const { dom } = editorWith(
      [blockContainer(paragraph([{ type: "dateMention", attrs: { date: "2024-02-30" } }, { type: "dateMention", attrs: { date: "2024-03-05" } }]))],
      { onOpenDate: (d) => opened.push(d), locale: "en-US" },
    );
    const [bad, good] = dom.querySelectorAll<HTMLElement>(".qv-date");
    bad.click();
    good.click();
    expect(opened).toEqual(["2024-03-05"]);
  });
});

describe("to-do checkbox", () => {
  const todo = () => blockContainer({ type: "checkListItem", attrs: { checked: false }, content: [{ type: "text", text: "Buy milk" }] });
  it("ticks and unticks the item in an editable editor", () => {
    const { dom, editor } = editorWith([todo()]);
    const box = dom.querySelector<HTMLElement>(".qv-checkbox")!;
    box.click();
    expect(editor.state.doc.firstChild!.firstChild!.firstChild!.attrs.checked).toBe(true);
    expect(box.getAttribute("aria-checked")).toBe("true");
    expect(dom.querySelector("[data-content-type=checkListItem]")!.getAttribute("data-checked")).toBe("true");
    box.click();
    expect(box.getAttribute("aria-checked")).toBe("false");
  });
  it("does nothing when read-only", () => {
    const { dom, editor } = editorWith([todo()], {}, false);
    dom.querySelector<HTMLElement>(".qv-checkbox")!.click();
    expect(editor.state.doc.firstChild!.firstChild!.firstChild!.attrs.checked).toBe(false);
  });
});

describe("embedded blocks", () => {
  it("registers with the runtime, follows attribute changes and leaves with the block", () => {
    const { runtime, editor, dom } = editorWith([
      blockContainer({ type: "database", attrs: { databaseId: "db1" } }),
      blockContainer(paragraph()),
    ]);
    const entries = () => [...runtime.databaseHosts.entries.get().values()];
    expect(entries()).toHaveLength(1);
    expect(entries()[0].props.get()).toEqual({ databaseId: "db1" });
    expect(dom.querySelector(".qv-database")!.getAttribute("data-database-id")).toBe("db1");
    editor.view.dispatch(editor.state.tr.setNodeMarkup(2, undefined, { databaseId: "db2" }));
    expect(entries()[0].props.get()).toEqual({ databaseId: "db2" });
    const container = editor.state.doc.firstChild!.firstChild!;
    editor.view.dispatch(editor.state.tr.delete(1, 1 + container.nodeSize));
    expect(entries()).toHaveLength(0);
  });

  it("daily tasks setters change the block; without a runtime the block says it is not available", () => {
    const { runtime, editor } = editorWith([blockContainer({ type: "dailyTasks", attrs: { sources: "", day: "" } })]);
    const props = [...runtime.dailyTasksHosts.entries.get().values()][0].props.get() as { setDay(d: string): void };
    props.setDay("2024-03-05");
    expect(editor.state.doc.firstChild!.firstChild!.firstChild!.attrs.day).toBe("2024-03-05");

    const doc = new Y.Doc();
    writeTreeToFragment(doc.getXmlFragment("content"), docFromBlocks([blockContainer({ type: "canvasFrame", attrs: {} })]));
    const bare = makeEditor("", { doc });
    expect(bare.editor.view.dom.textContent).toContain(UNAVAILABLE.canvasFrame);
  });
});

describe("equations", () => {
  it("typesets, reports errors without the prefix and refuses untrusted commands", async () => {
    const katex = await loadKatex();
    expect(typeset(katex, "x^2", false).status).toBe("ready");
    const error = typeset(katex, "\\frac{", false);
    expect(error).toMatchObject({ status: "error" });
    expect((error as { message: string }).message).not.toMatch(/^KaTeX parse error/);
    const link = typeset(katex, "\\href{javascript:alert(1)}{x}", false);
    expect(link.status === "ready" ? link.html : "").not.toContain("<a ");
    expect(typeset(katex, "\\def\\a{\\a\\a}\\a", false).status).toBe("error");
    const rule = typeset(katex, "\\rule{100000em}{100000em}", true);
    expect(rule.status === "ready" ? rule.html : "").not.toContain("width:100000em");
  });

  it("typesets a text once for each display mode", async () => {
    const katex = await loadKatex();
    const spy = vi.spyOn(katex, "renderToString");
    const first = await renderMath("\\sqrt{once}", true);
    expect(await renderMath("\\sqrt{once}", true)).toBe(first);
    expect((await renderMath("\\sqrt{once}", false)).status).toBe("ready");
    expect(spy).toHaveBeenCalledTimes(2);
    spy.mockRestore();
  });

  it("draws inline equations with their text", async () => {
    const { dom } = editorWith([blockContainer(paragraph([{ type: "inlineEquation", attrs: { latex: "x^2" } }]))]);
    const eq = dom.querySelector<HTMLElement>(".qv-inline-eq")!;
    expect(eq.dataset.state).toBe("loading");
    expect(eq.textContent).toBe("x^2");
    await loadKatex();
    await new Promise((r) => setTimeout(r, 0));
    expect(eq.dataset.state).toBe("ready");
  });

  it("opens the equation editor on Enter when an inline equation is node-selected", () => {
    const { editor, runtime } = editorWith([blockContainer(paragraph([{ type: "text", text: "a" }, { type: "inlineEquation", attrs: { latex: "y" } }]))]);
    const store = equationRuntime(runtime)!;
    const { state } = editor.view;
    let pos = -1;
    state.doc.descendants((n, p) => {
      if (n.type.name === "inlineEquation") pos = p;
    });
    editor.view.dispatch(state.tr.setSelection(NodeSelection.create(state.doc, pos)));
    const before = editor.state.doc.toJSON();
    editor.view.someProp("handleKeyDown", (f) => f(editor.view, new KeyboardEvent("keydown", { key: "Enter" })));
    expect(store.get()).toMatchObject({ inline: true, latex: "y" });
    expect(editor.state.doc.toJSON()).toEqual(before);
  });
});
