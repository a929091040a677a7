// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import { LANGUAGES, findLanguage, languageLabel, pickerEntries } from "./languages";
import { GrammarLoader, SYNC_HIGHLIGHT_CHARS, codeHighlightKey } from "./highlight";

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
    await vi.waitFor(() => expect(codeHighlightKey.getState(t.editor.state)!.set.find().length).toBeGreaterThan(0), { timeout: 5000 });
    const html = t.editor.view.dom.innerHTML;
    expect(html).toContain("hljs-keyword");
    const second = t.editor.view.dom.querySelectorAll("pre")[1];
    expect(second.querySelector("[class^=hljs]")).toBeNull();
  });

  // Typing "const " at the start of a block: a short block is coloured at once; a long one keeps its
  // colours mapped and is coloured again after a pause, so a key does not re-read the whole block.
  it.each([
    ["a short block", 2, true],
    ["a long block", Math.ceil(SYNC_HIGHLIGHT_CHARS / 10), false],
  ])("typing in %s", async (_name, lines, colouredAtOnce) => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const code = Array.from({ length: lines }, (_, i) => `let v${i} = ${i};`).join("\\n");
    const t = makeEditor(`code(ts): ${code}`, { runtime: createEditorRuntime(() => ({})) });
    const decos = () => codeHighlightKey.getState(t.editor.state)!.set.find();
    await vi.waitFor(() => expect(decos().length).toBeGreaterThan(0), { timeout: 5000 });
    let start = 0;
    t.editor.state.doc.descendants((node, pos) => (node.type.name === "codeBlock" ? ((start = pos + 1), false) : true));
    const before = decos().length;
    t.editor.view.dispatch(t.editor.state.tr.insertText("const ", start));
    const keyword = () => decos().some((d) => d.from === start && d.to === start + 5);
    expect(keyword()).toBe(colouredAtOnce);
    if (!colouredAtOnce) {
      // The earlier colours moved with the text.
      expect(decos()).toHaveLength(before);
      expect(decos().some((d) => d.from === start + 6 && d.to === start + 9)).toBe(true);
      await vi.waitFor(() => expect(keyword()).toBe(true), { timeout: 2000 });
    }
    // Coloured again, the block holds each colour once.
    const spans = decos().map((d) => `${d.from}-${d.to}`);
    expect(new Set(spans).size).toBe(spans.length);
  });
});
