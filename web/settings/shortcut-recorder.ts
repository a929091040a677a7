// What the shortcut recorder does with one key press, and how the editor's
// keys are shown.
import { canBind, chordFromEvent, chordKeys, chordsOf, reservationOf, sameChord, type Chord, type ResolvedTable, type ShortcutId, type ShortcutPlatform } from "@/app/shortcuts";

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "isComposing"> & {
  getModifierState?(key: string): boolean;
};

export type RecordStep =
  | { kind: "pass" } // Tab moves focus as usual
  | { kind: "ignore" }
  | { kind: "stay"; message: string }
  | { kind: "end"; message: string; set?: { chord: Chord | null } };

const MODIFIER_KEYS = new Set(["Meta", "Control", "Alt", "Shift", "CapsLock", "Fn", "OS", "AltGraph"]);
const MODIFIER_CODES = new Set([
  "MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
  "ShiftLeft", "ShiftRight", "CapsLock", "Fn", "OSLeft", "OSRight",
]);

export function usageMessage(isMac: boolean): string {
  return isMac
    ? "Use ⌘, ⌥ or ⇧ with a letter, digit, punctuation or F-key."
    : "Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key.";
}

export function recordKey(event: KeyLike, id: ShortcutId, table: ResolvedTable, platform: ShortcutPlatform): RecordStep {
  const plain = !event.metaKey && !event.ctrlKey && !event.altKey && !event.shiftKey;
  if (event.key === "Tab" && !event.metaKey && !event.ctrlKey && !event.altKey) return { kind: "pass" };
  if (MODIFIER_KEYS.has(event.key) || MODIFIER_CODES.has(event.code)) return { kind: "ignore" };
  const row = table[id];
  if (event.key === "Escape" && plain) return { kind: "end", message: "Not changed." };
  if ((event.key === "Backspace" || event.key === "Delete") && plain)
    return { kind: "end", message: `${row.label}: off.`, set: { chord: null } };
  const chord = chordFromEvent(event, platform.isMac);
  if (!chord || !canBind(chord)) return { kind: "stay", message: usageMessage(platform.isMac) };
  if (row.stored && sameChord(row.stored, chord)) return { kind: "end", message: "Not changed." };
  for (const other of Object.values(table)) {
    if (other.id === id || !other.stored) continue;
    if (chordsOf(other.id, other.stored).some((c) => sameChord(c, chord))) return { kind: "stay", message: `Already used by ${other.label}.` };
  }
  for (const c of chordsOf(id, chord)) {
    const reservation = reservationOf(c, platform, id);
    if (reservation) return { kind: "stay", message: reservation.message };
  }
  return { kind: "end", message: `${row.label}: ${chordKeys(chord, platform.isMac).join(" ")}.`, set: { chord } };
}

const MAC_NAMES: Record<string, string> = { Mod: "⌘", Shift: "⇧", Alt: "⌥", Ctrl: "⌃", Meta: "⌘", Enter: "↵", Backspace: "⌫", Delete: "⌦" };
const OTHER_NAMES: Record<string, string> = { Mod: "Ctrl", Shift: "Shift", Alt: "Alt", Ctrl: "Ctrl", Meta: "Win" };
const ARROWS: Record<string, string> = { ArrowUp: "↑", ArrowDown: "↓", ArrowLeft: "←", ArrowRight: "→" };

/** The keys of an editor entry ("Mod-Shift-z"), one by one as shown. */
export function editorKeyCaps(keys: string, isMac: boolean): string[] {
  const parts = keys.split(/-(?!$)/);
  return parts.map((p) => {
    if (ARROWS[p]) return ARROWS[p];
    const names = isMac ? MAC_NAMES : OTHER_NAMES;
    if (names[p]) return names[p];
    return p.length === 1 ? p.toUpperCase() : p;
  });
}
