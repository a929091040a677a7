// The view keeps the page's scroll position around each change itself on
// engines without scroll anchoring: it measures where the first element on
// screen stands before the change and scrolls back after it, two layouts of
// the whole page in the task of the change. For a change that cannot move
// anything on screen that is only cost.
import type { Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/**
 * Dispatches `tr` without that keeping of the scroll position: for changes
 * that only add content after everything drawn, or replace a view that
 * shows nothing yet.
 */
export function dispatchWithoutScrollKeeping(view: EditorView, tr: Transaction): void {
  const style = view.dom.style as CSSStyleDeclaration & { overflowAnchor?: string };
  // The view leaves the scroll alone where the engine anchors it (it reads the property to tell).
  if (style.overflowAnchor != null) {
    view.dispatch(tr);
    return;
  }
  Object.defineProperty(style, "overflowAnchor", { value: "auto", configurable: true, writable: true });
  try {
    view.dispatch(tr);
  } finally {
    Reflect.deleteProperty(style, "overflowAnchor");
  }
}
