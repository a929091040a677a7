// Dispatching a transaction as an undo step of its own.
import type { Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { closeUndoStep } from "./collaboration";

export function dispatchOwnStep(view: EditorView, tr: Transaction): void {
  closeUndoStep(view.state);
  view.dispatch(tr);
  // The binding has written the change by now; the next edit starts afresh.
  closeUndoStep(view.state);
}
