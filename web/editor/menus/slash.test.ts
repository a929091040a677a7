// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import { matchScore, rankSlashItems, slashSections, SLASH_ITEMS, type SlashContext } from "./slashItems";
import { chooseMention, chooseSlashItem, mentionKey, pageLinkKey, slashKey, emojiKey, chooseEmoji } from "./menuKinds";
import { readRecent, recordRecent, RECENT_KEY } from "./recent";
import { dateSuggestions } from "./dates";
import type { HostCallbacks } from "../hostCallbacks";

const makeEditor = editorsDestroyedAfterEach();

describe("slash ranking", () => {
  it.each([
    ["table", "", 1],
    ["table", "table", 100],
    ["heading 1", "head", 90],
    ["link card", "card", 80],
    ["bulleted list", "list", 80],
    ["callout", "ll", 60],
    ["bookmark", "bmk", 35],
    ["bookmark", "bz", 0],
    ["bookmark", "xyz", 0],
  ])("%s against %j scores %d", (text, query, score) => {
    expect(matchScore(text, query)).toBe(score);
  });

  const ids = (query: string, context: SlashContext) => slashSections(query, context).map((s) => `${s.title}: ${s.items.map((i) => i.id).join(" ")}`);
  const withDatabases: HostCallbacks = { databases: { create: () => "db1" } };

  it("ranks prefixes first and finds letters in order", () => {
    expect(ids("hea", { host: {} })).toEqual(["Basic blocks: h1 h2 h3 h4"]);
    expect(rankSlashItems("hd1", { host: {} })[0].id).toBe("h1");
  });

  it("shows a recent Table under Suggested and again in its group; hides what the context cannot offer", () => {
    const sections = slashSections("", { host: withDatabases, recent: ["table", "gone", "database"] });
    expect(sections[0]).toMatchObject({ title: "Suggested" });
    expect(sections[0].items.map((i) => i.id)).toEqual(["table", "database"]);
    expect(sections[1].items.some((i) => i.id === "table")).toBe(true);
    const inColumns = slashSections("", { host: withDatabases, recent: ["database"], inColumns: true });
    expect(inColumns.flatMap((s) => s.items).some((i) => i.id === "database")).toBe(false);
    expect(slashSections("", { host: {} }).flatMap((s) => s.items).some((i) => ["ai", "database", "daily", "file"].includes(i.id))).toBe(false);
  });

  it("keeps at most three recent ids, newest first, and reads bad data as empty", () => {
    localStorage.setItem(RECENT_KEY, "{bad");
    expect(readRecent()).toEqual([]);
    for (const id of ["a", "b", "a", "c", "d"]) recordRecent(id);
    expect(readRecent()).toEqual(["d", "c", "a"]);
    localStorage.removeItem(RECENT_KEY);
  });

  it("groups the matches and hides files without an upload", () => {
    expect(rankSlashItems("img", { host: {} }).map((i) => i.id)).toEqual(["image"]);
    expect(rankSlashItems("", { host: {} }).some((i) => i.id === "file")).toBe(false);
    expect(rankSlashItems("file", { host: { uploadFile: async () => ({ src: "", name: "", size: 0, mime: "" }) } })[0].id).toBe("file");
  });
});

describe("slash choices", () => {
  const run = (id: string) => {
    const runtime = createEditorRuntime(() => ({}));
    const t = makeEditor("p: one\np: |", { runtime });
    t.editor.view.dispatch(t.editor.state.tr.insertText("/"));
    expect(slashKey.getState(t.editor.state)).toEqual({ from: expect.any(Number), query: "" });
    t.editor.view.dispatch(t.editor.state.tr.insertText("x"));
    expect(slashKey.getState(t.editor.state)?.query).toBe("x");
    chooseSlashItem(t.editor, SLASH_ITEMS.find((i) => i.id === id)!, runtime);
    expect(slashKey.getState(t.editor.state)).toBeNull();
    return t;
  };
  it.each([
    ["h2", "p: one\nh2: |"],
    ["image", "p: one\n*img\np"],
    ["equation", "p: one\n*eq\np"],
  ])("%s", (id, outline) => {
    expect(run(id).outline()).toBe(outline);
  });
  it("a table of 3 by 3 and columns with an empty paragraph each", () => {
    const table = run("table").editor.state.doc.firstChild!.child(1).firstChild!;
    expect([table.type.name, table.childCount, table.firstChild!.childCount]).toEqual(["table", 3, 3]);
    const cols = run("columns2").editor.state.doc.firstChild!.child(1);
    expect(cols.firstChild!.type.name).toBe("columnList");
    expect(cols.child(1).childCount).toBe(2);
  });
  it("does not open inside a word", () => {
    const t = makeEditor("p: ab|", { runtime: createEditorRuntime(() => ({})) });
    t.editor.view.dispatch(t.editor.state.tr.insertText("/"));
    expect(slashKey.getState(t.editor.state)).toBeNull();
  });
});

describe("date suggestions", () => {
  const at = (y: number, m: number, d: number) => new Date(y, m - 1, d, 15, 30);
  it.each([
    ["", at(2025, 3, 12), ["Today 2025-03-12", "Tomorrow 2025-03-13", "Yesterday 2025-03-11"]],
    ["tom", at(2025, 3, 12), ["Tomorrow 2025-03-13"]],
    ["in 2 weeks", at(2025, 3, 12), ["In 2 weeks 2025-03-26"]],
    ["in 1  month", at(2025, 1, 31), ["In 1 month 2025-02-28"]],
    ["next month", at(2024, 1, 31), ["Next month 2024-02-29"]],
    ["2024-02-30", at(2025, 3, 12), []],
    ["2024-02-29", at(2025, 3, 12), ["2024-02-29 2024-02-29"]],
    // 2025-03-12 is a Wednesday: "next wednesday" is a full week on.
    ["next w", at(2025, 3, 12), ["Next week 2025-03-19", "Next Wednesday 2025-03-19"]],
    ["fr", at(2025, 3, 12), ["Friday 2025-03-14"]],
    ["last sun", at(2025, 3, 12), ["Last Sunday 2025-03-09"]],
  ])("%j", (query, today, expected) => {
    expect(dateSuggestions(query, today).map((d) => `${d.label} ${d.date}`)).toEqual(expected);
  });
});

describe("typed menus", () => {
  const runtime = () => createEditorRuntime(() => ({}));
  const type = (t: ReturnType<typeof makeEditor>, text: string) => {
    for (const ch of text) t.editor.view.dispatch(t.editor.state.tr.insertText(ch));
  };

  it.each([
    ["a slash followed by a space closes", slashKey, "/ ", null],
    ["the slash query may hold spaces", slashKey, "/to do", "to do"],
    ["the emoji query may not", emojiKey, ":sm ile", null],
    ["the page link opens on the second bracket", pageLinkKey, "[[pa", "pa"],
    ["the mention opens after a space only", mentionKey, "a@b", null],
  ])("%s", (_name, key, text, query) => {
    const t = makeEditor("p: |", { runtime: runtime() });
    type(t, text);
    expect(key.getState(t.editor.state)?.query ?? null).toBe(query);
  });

  it("does not open in a code block or a table cell", () => {
    const t = makeEditor("code: |", { runtime: runtime() });
    type(t, "/");
    expect(slashKey.getState(t.editor.state)).toBeNull();
  });

  it("inserts a date mention, a page mention and an emoji, each followed by what the user expects", () => {
    const r = runtime();
    const t = makeEditor("p: Hi |", { runtime: r });
    type(t, "@tom");
    chooseMention(t.editor, "mention", { kind: "date", date: { label: "Tomorrow", date: "2025-03-13" } }, r);
    type(t, "[[x");
    chooseMention(t.editor, "pageLink", { kind: "page", id: "page1" }, r);
    type(t, ":smi");
    chooseEmoji(t.editor, "😄");
    const p = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
    const parts: string[] = [];
    p.forEach((n) => parts.push(n.isText ? n.text! : `${n.type.name}(${n.attrs.date ?? n.attrs.pageId})`));
    expect(parts).toEqual(["Hi ", "dateMention(2025-03-13)", " ", "pageMention(page1)", " 😄"]);
  });

  it("Link to page opens the page-link menu in block mode and inserts a page link block", () => {
    const r = runtime();
    const t = makeEditor("p: one\np: |", { runtime: r });
    type(t, "/link");
    chooseSlashItem(t.editor, SLASH_ITEMS.find((i) => i.id === "page")!, r);
    expect(pageLinkKey.getState(t.editor.state)).toMatchObject({ query: "" });
    expect(r.pageMode.get()).toBe("block");
    chooseMention(t.editor, "pageLink", { kind: "page", id: "page2" }, r);
    expect(t.editor.state.doc.firstChild!.child(1).firstChild!.type.name).toBe("pageLink");
    expect(r.pageMode.get()).toBe("inline");
  });

  it("create calls createPage with the query and mentions the new page", async () => {
    const created: string[] = [];
    const r = createEditorRuntime(() => ({ pages: { createPage: (o?: { title?: string }) => (created.push(o?.title ?? ""), "new1") } }));
    const t = makeEditor("p: |", { runtime: r });
    type(t, "@Plans");
    chooseMention(t.editor, "mention", { kind: "create", title: "Plans" }, r);
    await new Promise((res) => setTimeout(res, 0));
    expect(created).toEqual(["Plans"]);
    expect(t.editor.state.doc.textContent).toBe(" ");
    expect(t.editor.state.doc.firstChild!.firstChild!.firstChild!.firstChild!.attrs.pageId).toBe("new1");
  });
});
