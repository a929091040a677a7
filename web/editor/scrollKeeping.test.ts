// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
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
