// Key chords: a key code with the Mod, Alt and Shift flags, as text
// ("Mod+Shift+KeyF"), as shown to the user, and matched against key events.

export interface Chord {
  code: string;
  mod: boolean;
  alt: boolean;
  shift: boolean;
}

const PUNCTUATION: Record<string, string> = {
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

/** The code of a punctuation character, for chords written with the character. */
export const PUNCTUATION_CODE: Record<string, string> = Object.fromEntries(
  Object.entries(PUNCTUATION).map(([code, ch]) => [ch, code]),
);

export function isValidCode(code: string): boolean {
  return /^Key[A-Z]$/.test(code) || /^Digit[0-9]$/.test(code) || /^F([1-9]|1[0-2])$/.test(code) || code in PUNCTUATION;
}

/** The label of a key: the letter, digit or F-key name, or the punctuation character. */
export function keyLabel(code: string): string {
  if (code.startsWith("Key")) return code.slice(3);
  if (code.startsWith("Digit")) return code.slice(5);
  return PUNCTUATION[code] ?? code;
}

export function chordToText(chord: Chord): string {
  return [chord.mod && "Mod", chord.alt && "Alt", chord.shift && "Shift", chord.code].filter(Boolean).join("+");
}

/** Parses "Mod+Alt+KeyK"; null on an invalid code or an unknown or repeated modifier. */
export function parseChord(text: string): Chord | null {
  if (typeof text !== "string") return null;
  const parts = text.split("+");
  const code = parts.pop() ?? "";
  if (!isValidCode(code)) return null;
  const chord: Chord = { code, mod: false, alt: false, shift: false };
  for (const part of parts) {
    const flag = ({ Mod: "mod", Alt: "alt", Shift: "shift" } as const)[part as "Mod" | "Alt" | "Shift"];
    if (!flag || chord[flag]) return null;
    chord[flag] = true;
  }
  return chord;
}

/** Only chords with Mod or Alt can be bound to a shortcut. */
export const canBind = (chord: Chord): boolean => chord.mod || chord.alt;

export const sameChord = (a: Chord, b: Chord): boolean =>
  a.code === b.code && a.mod === b.mod && a.alt === b.alt && a.shift === b.shift;

/** The keys of a chord as shown one by one: modifier names or symbols, then the key label. */
export function chordKeys(chord: Chord, isMac: boolean, keyText = keyLabel(chord.code)): string[] {
  if (isMac) return [chord.alt && "⌥", chord.mod && "⌘", chord.shift && "⇧", keyText].filter(Boolean) as string[];
  return [chord.mod && "Ctrl", chord.alt && "Alt", chord.shift && "Shift", keyText].filter(Boolean) as string[];
}

/** "Ctrl+Shift+F" elsewhere, "⌘⇧F" on a Mac. */
export function chordDisplay(chord: Chord, isMac: boolean, keyText?: string): string {
  return chordKeys(chord, isMac, keyText).join(isMac ? "" : "+");
}

type KeyEventLike = Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "isComposing"> & {
  getModifierState?(key: string): boolean;
};

/** The Mod flag of an event, or null when it can match nothing (Ctrl on a Mac, Meta elsewhere, composing, AltGraph). */
function eventMod(event: KeyEventLike, isMac: boolean): boolean | null {
  if (event.isComposing) return null;
  if (!isMac && event.getModifierState?.("AltGraph")) return null;
  if (isMac ? event.ctrlKey : event.metaKey) return null;
  return isMac ? event.metaKey : event.ctrlKey;
}

export function chordMatches(chord: Chord, event: KeyEventLike, isMac: boolean): boolean {
  const mod = eventMod(event, isMac);
  return mod !== null && event.code === chord.code && mod === chord.mod && event.altKey === chord.alt && event.shiftKey === chord.shift;
}

/** The chord a key event stands for, or null (invalid code, or the same refusals as matching). */
export function chordFromEvent(event: KeyEventLike, isMac: boolean): Chord | null {
  const mod = eventMod(event, isMac);
  if (mod === null || !isValidCode(event.code)) return null;
  return { code: event.code, mod, alt: event.altKey, shift: event.shiftKey };
}

/** The current platform is a Mac. */
export function detectMac(): boolean {
  if (typeof navigator === "undefined") return false;
  return /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);
}
