// Which page or database the encrypt dialog is open for: set by the menus and
// hints that open it, read by its host in the shell.
import { createObservable } from "@/app/kit/observable";
import type { Direction } from "@/e2ee/encrypt-pages-targets";

export const encryptDialogFor = createObservable<{ id: string; direction: Direction } | null>(null);

/** Opens the dialog for one node. */
export function openEncryptDialog(id: string, direction: Direction): void {
  encryptDialogFor.set({ id, direction });
}
