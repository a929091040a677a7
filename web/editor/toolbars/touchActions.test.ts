// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { dedent, editorsDestroyedAfterEach } from "../testing/harness";
import { indentCaretBlock, insertBlockTrigger, toggleListType } from "./touchActions";

const make = editorsDestroyedAfterEach();

describe("touch toolbar actions", () => {
  it.each([
    ["after a word, with a space", "p: word|", "p: word /|"],
    ["after a space, as it is", "p: word |", "p: word /|"],
    ["in an empty block", "p: |", "p: /|"],
  ])("Insert a block types the slash %s", (_name, outline, expected) => {
    const t = make(outline);
    insertBlockTrigger(t.editor);
    expect(t.outline()).toBe(expected);
  });

  it("Checklist turns blocks into to-dos and back to text; Indent and Outdent move the caret's block", () => {
    const t = make(dedent("p: one\np: tw|o"));
    toggleListType(t.editor, "checkListItem");
    expect(t.outline()).toBe(dedent("p: one\ntodo: tw|o"));
    toggleListType(t.editor, "checkListItem");
    expect(t.outline()).toBe(dedent("p: one\np: tw|o"));
    indentCaretBlock(t.editor, 1);
    expect(t.outline()).toBe(dedent("p: one\n  p: tw|o"));
    indentCaretBlock(t.editor, -1);
    expect(t.outline()).toBe(dedent("p: one\np: tw|o"));
  });
});

describe("TouchToolbar", () => {
  it("shows above the keyboard only on a coarse pointer while the editor has focus", async () => {
    const { render, screen, cleanup, act } = await import("@testing-library/react");
    const { createElement } = await import("react");
    const { TouchToolbar } = await import("./TouchToolbar");
    const real = window.matchMedia;
    for (const coarsePointer of [false, true]) {
      window.matchMedia = ((q: string) => ({ matches: coarsePointer && q.includes("coarse"), media: q, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
      const t = make("p: text|");
      render(createElement(TouchToolbar, { editor: t.editor }));
      await act(async () => {
        t.editor.commands.focus();
        t.editor.emit("focus", { editor: t.editor, event: new FocusEvent("focus"), transaction: t.editor.state.tr });
      });
      expect(screen.queryByRole("toolbar", { name: "Editing" }) !== null).toBe(coarsePointer);
      cleanup();
    }
    window.matchMedia = real;
  });
});
