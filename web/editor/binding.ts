// How the editor tells its own transactions from those the collaboration
// binding applies (remote peers, other editors of the same fragment, undo).
import type { Transaction } from "@tiptap/pm/state";
import { ySyncPluginKey, type ProsemirrorBinding } from "@tiptap/y-tiptap";

/** True for a transaction that the binding dispatched to mirror the shared document. */
export function isBindingTransaction(tr: Transaction): boolean {
  return tr.getMeta(ySyncPluginKey) !== undefined;
}

/** True when any of the transactions came from the binding. */
export function anyFromBinding(transactions: readonly Transaction[]): boolean {
  return transactions.some(isBindingTransaction);
}

/** True while the binding holds its guard (it is writing to, or reading from, the fragment itself). */
export function insideGuard(binding: ProsemirrorBinding): boolean {
  let inside = true;
  binding.mux(
    () => (inside = false),
    () => (inside = true),
  );
  return inside;
}
