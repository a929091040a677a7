// The palette's shortcut, checked before anything else in the capture phase
// of the window, so that no view can swallow it.
import { useEffect } from "react";
import { chordMatches, getShortcuts, isEditableTarget, type ShortcutStore } from "@/app/shortcuts";
import { paletteOpen } from "@/app/palette/palette-state";

function isRichText(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && typeof el.closest === "function" && (el.isContentEditable || el.closest("[contenteditable=''], [contenteditable='true']") !== null);
}

/** Opens or closes the palette when the event is its shortcut; true when it did. */
export function handlePaletteKey(event: KeyboardEvent, shortcuts: ShortcutStore, toggle: () => void): boolean {
  if (event.defaultPrevented || event.isComposing || shortcuts.recording.get()) return false;
  const chord = shortcuts.effective("palette");
  if (!chord || !chordMatches(chord, event, shortcuts.platform.isMac)) return false;
  if (!chord.mod && isEditableTarget(event.target)) return false;
  // In the editor, Mod+K over selected text makes a link.
  const isLinkKey = chord.mod && !chord.alt && !chord.shift && chord.code === "KeyK";
  if (isLinkKey && isRichText(event.target) && !(window.getSelection()?.isCollapsed ?? true)) return false;
  event.preventDefault();
  event.stopPropagation();
  toggle();
  return true;
}

export function usePaletteKeys(): void {
  useEffect(() => {
    const shortcuts = getShortcuts();
    const onKey = (event: KeyboardEvent) => void handlePaletteKey(event, shortcuts, () => paletteOpen.set(!paletteOpen.get()));
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
