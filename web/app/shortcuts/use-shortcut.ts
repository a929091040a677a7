// Views read the shortcut table through these hooks.
import { useObservable } from "@/app/kit/observable";
import { getShortcuts } from "./shortcuts";
import type { ShortcutId } from "./table";

/** The display text of a shortcut's keys ("Ctrl+N"), or null when it has none. */
export function useShortcutDisplay(id: ShortcutId): string | null {
  const store = getShortcuts();
  useObservable(store.table);
  return store.display(id);
}
