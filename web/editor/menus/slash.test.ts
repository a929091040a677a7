// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import { matchScore, rankSlashItems, SLASH_ITEMS } from "./slashItems";
import { chooseSlashItem, slashKey } from "./slashMenu";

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
    chooseSlashItem(t.editor.view, SLASH_ITEMS.find((i) => i.id === id)!, runtime);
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
