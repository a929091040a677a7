// The view keeps the page's scroll position around each change itself on
// engines without scroll anchoring: it measures where the first element on
// screen stands before the change and scrolls back after it, two layouts of
// the whole page in the task of the change. For a change that cannot move
// anything on screen that is only cost.
import type { Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/**
 * Makes views on `dom` leave the scroll alone until the answered release is
 * called (they do where the engine anchors the scroll, and read the
 * property to tell).
 */
export function holdScrollKeeping(dom: HTMLElement): () => void {
  const style = dom.style as CSSStyleDeclaration & { overflowAnchor?: string };
  if (style.overflowAnchor != null) return () => {};
  Object.defineProperty(style, "overflowAnchor", { value: "auto", configurable: true, writable: true });
  return () => void Reflect.deleteProperty(style, "overflowAnchor");
}

/**
 * Dispatches `tr` without that keeping of the scroll position: for changes
 * that only add content after everything drawn, or replace a view that
 * shows nothing yet.
 */
export function dispatchWithoutScrollKeeping(view: EditorView, tr: Transaction): void {
  const release = holdScrollKeeping(view.dom);
  try {
    view.dispatch(tr);
  } finally {
    release();
  }
}
