// The shell's handling of the application shortcuts (other than the
// palette's, which the palette checks first in the capture phase).
import { chordMatches } from "./chord";
import type { ShortcutStore } from "./shortcuts";
import type { ShortcutId } from "./table";

/** Shortcuts the shell runs, in the order they are tried. */
export const SHELL_SHORTCUT_ORDER: readonly ShortcutId[] = [
  "new-page",
  "journal",
  "toggle-sidebar",
  "full-width",
  "cycle-theme",
  "move-to",
  "page-canvas",
];

export interface ShellKeyContext {
  shortcuts: ShortcutStore;
  narrow: boolean;
  /** Opens the pinned tab a digit names; false when there is none. */
  openPinDigit(digit: number): boolean;
  /** Each returns whether it did something. */
  actions: Partial<Record<ShortcutId, () => boolean>>;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== "function") return false;
  const el = target as HTMLElement;
  if (el.isContentEditable) return true;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset", "range", "color"].includes(el.type);
  return el.closest("[contenteditable=''], [contenteditable='true']") !== null;
}

/** Runs the shortcut a key event stands for; true when one did something (its default is then suppressed). */
export function handleShellKey(event: KeyboardEvent, ctx: ShellKeyContext): boolean {
  const { shortcuts } = ctx;
  if (event.defaultPrevented || event.isComposing || shortcuts.recording.get()) return false;
  const isMac = shortcuts.platform.isMac;
  const editable = isEditableTarget(event.target);
  const table = shortcuts.table.get();

  const pins = table["pin-tabs"].effective;
  if (pins && /^Digit[1-9]$/.test(event.code) && chordMatches({ ...pins, code: event.code }, event, isMac)) {
    if (ctx.narrow || (!pins.mod && editable)) return false;
    const done = ctx.openPinDigit(Number(event.code.slice(5)));
    if (done) event.preventDefault();
    return done;
  }
  for (const id of SHELL_SHORTCUT_ORDER) {
    const chord = table[id].effective;
    if (!chord || !chordMatches(chord, event, isMac)) continue;
    if (!chord.mod && editable) return false;
    const done = ctx.actions[id]?.() ?? false;
    if (done) event.preventDefault();
    return done;
  }
  return false;
}
