// How the editor tells its own transactions from those the collaboration
// binding applies (remote peers, other editors of the same fragment, undo).
import type { Transaction } from "@tiptap/pm/state";
import { ySyncPluginKey } from "@tiptap/y-tiptap";

/** True for a transaction that the binding dispatched to mirror the shared document. */
export function isBindingTransaction(tr: Transaction): boolean {
  return tr.getMeta(ySyncPluginKey) !== undefined;
}

/** True when any of the transactions came from the binding. */
export function anyFromBinding(transactions: readonly Transaction[]): boolean {
  return transactions.some(isBindingTransaction);
}
