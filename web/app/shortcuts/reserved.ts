// Chords other parts of the program keep for themselves: the editor, the
// canvas, copy and paste, the browser and the application's own keys.
import { PUNCTUATION_CODE, chordToText, type Chord } from "./chord";
import type { ShortcutId, ShortcutPlatform } from "./table";

export interface Reservation {
  owner: "editor" | "canvas" | "clipboard" | "browser" | "app-menu" | "app";
  /** Who keeps it, as a phrase ("the editor: Bold", "your browser"). */
  phrase: string;
  /** The sentence the shortcut settings show. */
  message: string;
}

/** The editor's key table, in its own notation. */
export const EDITOR_KEYS: readonly { label: string; keys: readonly string[] }[] = [
  { label: "Bold", keys: ["Mod-b"] },
  { label: "Italic", keys: ["Mod-i"] },
  { label: "Underline", keys: ["Mod-u"] },
  { label: "Inline code", keys: ["Mod-e"] },
  { label: "Strikethrough", keys: ["Mod-Shift-s"] },
  { label: "Highlight", keys: ["Mod-Shift-h"] },
  { label: "Inline equation", keys: ["Mod-Shift-e"] },
  { label: "Link", keys: ["Mod-k"] },
  { label: "Ask AI", keys: ["Mod-Shift-j"] },
  { label: "Undo", keys: ["Mod-z"] },
  { label: "Redo", keys: ["Mod-Shift-z", "Mod-y"] },
  { label: "Select all", keys: ["Mod-a"] },
  { label: "Duplicate block", keys: ["Mod-d"] },
  { label: "Block menu", keys: ["Mod-/"] },
  { label: "Move block up", keys: ["Mod-Shift-ArrowUp"] },
  { label: "Move block down", keys: ["Mod-Shift-ArrowDown"] },
  { label: "Leave code block", keys: ["Mod-Enter"] },
  { label: "Delete word before", keys: ["Mod-Backspace"] },
  { label: "Delete word after", keys: ["Mod-Delete"] },
  { label: "Paste without formatting", keys: ["Mod-Shift-v"] },
  { label: "Find in page", keys: ["Mod-f"] },
  { label: "Print", keys: ["Mod-p"] },
  { label: "Go to page end", keys: ["Mod-End", "Mod-ArrowDown"] },
];

const MODIFIER_NAMES: Record<string, string> = {
  cmd: "Meta",
  m: "Meta",
  meta: "Meta",
  c: "Ctrl",
  control: "Ctrl",
  ctrl: "Ctrl",
  a: "Alt",
  alt: "Alt",
  s: "Shift",
  shift: "Shift",
  mod: "Mod",
};
const MODIFIER_ORDER = ["Alt", "Ctrl", "Meta", "Mod", "Shift"];

/** An editor key in chord form, or null when it has no chord (arrows, Enter, Ctrl or Meta alone…). */
export function editorKeyToChord(keys: string): Chord | null {
  // The key itself may be "-", so split off the modifiers from the left.
  const parts = keys.split(/-(?!$)/);
  let key = parts.pop() ?? "";
  const mods = [...new Set(parts.map((p) => MODIFIER_NAMES[p.toLowerCase()] ?? p))].sort(
    (a, b) => MODIFIER_ORDER.indexOf(a) - MODIFIER_ORDER.indexOf(b),
  );
  if (mods.some((m) => m === "Ctrl" || m === "Meta" || !MODIFIER_ORDER.includes(m))) return null;
  if (key.length === 1) key = key.toLowerCase();
  let code: string | null = null;
  if (/^[a-z]$/.test(key)) code = `Key${key.toUpperCase()}`;
  else if (/^[0-9]$/.test(key)) code = `Digit${key}`;
  else if (/^F([1-9]|1[0-2])$/.test(key)) code = key;
  else code = PUNCTUATION_CODE[key] ?? null;
  if (!code) return null;
  return { code, mod: mods.includes("Mod"), alt: mods.includes("Alt"), shift: mods.includes("Shift") };
}

/** Chord text to the editor label that keeps it; the first entry wins. */
const editorChords: ReadonlyMap<string, string> = (() => {
  const out = new Map<string, string>();
  for (const { label, keys } of EDITOR_KEYS) {
    for (const k of keys) {
      const chord = editorKeyToChord(k);
      if (chord && !out.has(chordToText(chord))) out.set(chordToText(chord), label);
    }
  }
  return out;
})();

export const CANVAS_CHORDS: readonly [string, string][] = [
  ["Mod+Equal", "Zoom in"],
  ["Mod+Shift+Equal", "Zoom in"],
  ["Mod+Minus", "Zoom out"],
  ["Mod+Digit0", "Reset zoom"],
  ["Mod+KeyZ", "Undo"],
  ["Mod+Shift+KeyZ", "Redo"],
  ["Mod+KeyY", "Redo"],
  ["Mod+KeyA", "Select all"],
  ["Mod+KeyD", "Duplicate"],
  ["Mod+BracketRight", "Bring forward"],
  ["Mod+BracketLeft", "Send backward"],
  ["Mod+Alt+BracketRight", "Bring to front"],
  ["Mod+Alt+BracketLeft", "Send to back"],
  ["Alt+KeyA", "Align left"],
  ["Alt+KeyH", "Align center"],
  ["Alt+KeyD", "Align right"],
  ["Alt+KeyW", "Align top"],
  ["Alt+KeyV", "Align middle"],
  ["Alt+KeyS", "Align bottom"],
  ["Alt+Shift+KeyH", "Distribute horizontally"],
  ["Alt+Shift+KeyV", "Distribute vertically"],
];
const canvasChords = new Map(CANVAS_CHORDS);

const CLIPBOARD = ["Mod+KeyC", "Mod+KeyV", "Mod+KeyX", "Mod+KeyA", "Mod+KeyZ"];
const BROWSER = [
  "Mod+KeyN",
  "Mod+KeyT",
  "Mod+KeyW",
  "Mod+Shift+KeyN",
  "Mod+Shift+KeyT",
  "Mod+Shift+KeyW",
  "Mod+KeyQ",
  "Mod+KeyL",
  "Mod+KeyR",
  "Mod+KeyP",
  "Mod+KeyF",
  "Mod+KeyS",
];
const MAC_MENU = ["Mod+KeyQ", "Mod+KeyW", "Mod+KeyH", "Mod+Alt+KeyH", "Mod+KeyM"];
const APP = ["Mod+KeyQ", "Mod+KeyW", "Alt+F4"];

/** Who keeps a chord, or null when it is free for the given shortcut. */
export function reservationOf(chord: Chord, platform: ShortcutPlatform, forId?: ShortcutId): Reservation | null {
  const text = chordToText(chord);
  const editor = editorChords.get(text);
  if (editor && !(forId === "palette" && text === "Mod+KeyK")) {
    return { owner: "editor", phrase: `the editor: ${editor}`, message: `Used by the editor: ${editor}.` };
  }
  const canvas = canvasChords.get(text);
  if (canvas) return { owner: "canvas", phrase: `the canvas: ${canvas}`, message: `Used on the canvas: ${canvas}.` };
  if (CLIPBOARD.includes(text)) return { owner: "clipboard", phrase: "copy and paste", message: "Used for copy and paste." };
  if (platform.web && BROWSER.includes(text)) return { owner: "browser", phrase: "your browser", message: "Your browser keeps this key." };
  if (platform.desktop && platform.isMac && MAC_MENU.includes(text)) {
    return { owner: "app-menu", phrase: "the app's menu", message: "The app's menu uses this key." };
  }
  if (platform.desktop && !platform.isMac && APP.includes(text)) return { owner: "app", phrase: "the app", message: "The app uses this key." };
  return null;
}
