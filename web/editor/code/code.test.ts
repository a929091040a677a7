// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import { LANGUAGES, findLanguage, languageLabel, pickerEntries } from "./languages";
import { GrammarLoader, codeHighlightKey } from "./highlight";

describe("language catalogue", () => {
  it("holds 62 languages", () => {
    expect(LANGUAGES).toHaveLength(62);
    expect(LANGUAGES.filter((l) => l.tier === "preloaded")).toHaveLength(12);
  });
  it.each([
    ["TS", "typescript", "TypeScript"],
    [" Py ", "python", "Python"],
    ["htm", "html", "HTML"],
    ["toml", "toml", "TOML"],
    ["c#", "csharp", "C#"],
    ["mmd", "mermaid", "Mermaid"],
    ["cobol", null, "cobol"],
    ["auto", null, "Auto-detect"],
    ["", null, "Plain text"],
  ])("%j is %j and reads %j", (value, id, label) => {
    expect(findLanguage(value)?.id ?? null).toBe(id);
    expect(languageLabel(value)).toBe(label);
  });
  it("ranks the picker: starts and exact aliases first, then contains", () => {
    const ids = pickerEntries("sc").map((e) => (e.kind === "language" ? e.language.id : e.kind));
    expect(ids.slice(0, 3)).toEqual(["scss", "scala", "scheme"]);
    expect(ids).toContain("javascript");
    expect(pickerEntries("zzz")).toEqual([]);
    expect(pickerEntries("").slice(0, 2).map((e) => e.kind)).toEqual(["auto", "plain"]);
  });
});

describe("highlighting", () => {
  const makeEditor = editorsDestroyedAfterEach();

  it("loads the large bundle once, for the first language of its tier", async () => {
    const onGrammar = vi.fn();
    const importAll = vi.fn(() => import("./grammarsAll"));
    const loader = new GrammarLoader(onGrammar, undefined, importAll);
    loader.request(findLanguage("python")!);
    await vi.waitFor(() => expect(loader.registered("python")).toBe(true));
    expect(importAll).not.toHaveBeenCalled();
    loader.request(findLanguage("dockerfile")!);
    loader.request(findLanguage("nix")!);
    await vi.waitFor(() => expect(loader.registered("dockerfile") && loader.registered("nix")).toBe(true));
    expect(importAll).toHaveBeenCalledTimes(1);
    expect(loader.loads).toBe(2);
  });

  it("colours a block whose language is TS in any case, and not an unknown one", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const t = makeEditor("code(TS): const a = 1;\ncode(cobol): MOVE A TO B", { runtime: createEditorRuntime(() => ({})) });
    await vi.waitFor(() => expect(codeHighlightKey.getState(t.editor.state)!.find().length).toBeGreaterThan(0), { timeout: 5000 });
    const html = t.editor.view.dom.innerHTML;
    expect(html).toContain("hljs-keyword");
    const second = t.editor.view.dom.querySelectorAll("pre")[1];
    expect(second.querySelector("[class^=hljs]")).toBeNull();
  });
});
