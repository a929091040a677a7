// @vitest-environment happy-dom
import { describe, expect, test, vi } from "vitest";
import { makeEditor } from "./testing/harness";
import { dispatchWithoutScrollKeeping } from "./scrollKeeping";

describe("a change dispatched without keeping the scroll", () => {
  test("applies like any other and leaves the view's style as it was", () => {
    const t = makeEditor("p: a");
    const view = t.editor.view;
    const style = view.dom.style as CSSStyleDeclaration & { overflowAnchor?: string };
    const before = style.overflowAnchor;
    let seen: unknown = "unread";
    const dispatch = view.dispatch.bind(view);
    view.dispatch = (tr) => {
      // What the view reads to tell whether the engine anchors the scroll.
      seen = style.overflowAnchor;
      dispatch(tr);
    };
    dispatchWithoutScrollKeeping(view, view.state.tr.insertText("b", view.state.doc.content.size - 3));
    expect(t.outline()).toContain("ab");
    expect(seen).not.toBeUndefined();
    expect(seen).not.toBeNull();
    expect(style.overflowAnchor).toBe(before);
    t.destroy();
  });
});

describe("a new editor view", () => {
  test("loads its page without measuring the page for the scroll, and keeps the scroll for later changes", async () => {
    const { render, cleanup } = await import("@testing-library/react");
    const Y = await import("yjs");
    const { writeTreeToFragment } = await import("@/content/blocks");
    const { parseOutline } = await import("./testing/outline");
    const { BlockEditorView } = await import("./BlockEditorView");
    const doc = new Y.Doc();
    writeTreeToFragment(doc.getXmlFragment("content"), parseOutline("p: one\np: two").tree);
    // As on this engine, which has no scroll anchoring: the view keeps the scroll itself.
    const proto = Object.getPrototypeOf(document.createElement("div").style) as object;
    const own = Object.getOwnPropertyDescriptor(proto, "overflowAnchor");
    Object.defineProperty(proto, "overflowAnchor", { get: () => undefined, configurable: true });
    // The view's keeping measures the editor's box before and after each change it keeps the scroll around.
    const measured = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect");
    const { container } = render(<BlockEditorView doc={doc} field="content" />);
    const editor = (container.querySelector(".ProseMirror") as HTMLElement & { editor: import("@tiptap/core").Editor }).editor;
    expect(editor.getText()).toContain("two");
    expect(measured.mock.instances.filter((el) => el === editor.view.dom)).toHaveLength(0);
    const style = editor.view.dom.style as CSSStyleDeclaration & { overflowAnchor?: string };
    expect(style.overflowAnchor).toBeUndefined();
    editor.commands.insertContentAt(3, "x");
    expect(measured.mock.instances.filter((el) => el === editor.view.dom).length).toBeGreaterThan(0);
    measured.mockRestore();
    if (own) Object.defineProperty(proto, "overflowAnchor", own);
    else Reflect.deleteProperty(proto, "overflowAnchor");
    cleanup();
  });
});
