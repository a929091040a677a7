import { describe, expect, it } from "vitest";
import { parseOverrides, resolveShortcuts, type ShortcutId } from "@/app/shortcuts";
import { editorKeyCaps, recordKey, type RecordStep } from "@/settings/shortcut-recorder";

const linux = { desktop: true, web: false, isMac: false };
const key = (k: string, code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
  key: k,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  isComposing: false,
  ...mods,
});

describe("the shortcut recorder", () => {
  const table = resolveShortcuts(parseOverrides(null), linux);
  it.each<[string, ShortcutId, ReturnType<typeof key>, RecordStep]>([
    ["Shift alone does nothing", "new-page", key("Shift", "ShiftLeft", { shiftKey: true }), { kind: "ignore" }],
    ["Tab moves focus", "new-page", key("Tab", "Tab"), { kind: "pass" }],
    ["Escape ends unchanged", "new-page", key("Escape", "Escape"), { kind: "end", message: "Not changed." }],
    ["Backspace turns it off", "new-page", key("Backspace", "Backspace"), { kind: "end", message: "New page: off.", set: { chord: null } }],
    ["a letter without Ctrl or Alt", "new-page", key("x", "KeyX", { shiftKey: true }), { kind: "stay", message: "Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key." }],
    ["an arrow cannot be bound", "new-page", key("ArrowUp", "ArrowUp", { ctrlKey: true }), { kind: "stay", message: "Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key." }],
    ["the present chord", "new-page", key("n", "KeyN", { ctrlKey: true }), { kind: "end", message: "Not changed." }],
    ["another shortcut's chord", "new-page", key("j", "KeyJ", { ctrlKey: true }), { kind: "stay", message: "Already used by Today's journal." }],
    ["one of the pinned tabs' chords", "new-page", key("5", "Digit5", { ctrlKey: true }), { kind: "stay", message: "Already used by Open pinned tab 1–9." }],
    ["a reserved chord", "new-page", key("p", "KeyP", { ctrlKey: true }), { kind: "stay", message: "Used by the editor: Print." }],
    ["the app's own key", "new-page", key("q", "KeyQ", { ctrlKey: true }), { kind: "stay", message: "The app uses this key." }],
    [
      "a free chord is saved",
      "new-page",
      key("p", "KeyP", { ctrlKey: true, altKey: true }),
      { kind: "end", message: "New page: Ctrl Alt P.", set: { chord: { code: "KeyP", mod: true, alt: true, shift: false } } },
    ],
  ])("%s", (_, id, event, step) => {
    expect(recordKey(event, id, table, linux)).toEqual(step);
  });

  it("uses the Mac's symbols in its advice", () => {
    const mac = { desktop: true, web: false, isMac: true };
    expect(recordKey(key("x", "KeyX"), "new-page", resolveShortcuts({}, mac), mac)).toEqual({
      kind: "stay",
      message: "Use ⌘, ⌥ or ⇧ with a letter, digit, punctuation or F-key.",
    });
  });
});

describe("editor key caps", () => {
  it.each<[string, boolean, string[]]>([
    ["Mod-Shift-z", false, ["Ctrl", "Shift", "Z"]],
    ["Mod-Shift-z", true, ["⌘", "⇧", "Z"]],
    ["Mod-Shift-ArrowUp", false, ["Ctrl", "Shift", "↑"]],
    ["Mod-Enter", true, ["⌘", "↵"]],
    ["Mod-Enter", false, ["Ctrl", "Enter"]],
    ["Mod-/", false, ["Ctrl", "/"]],
    ["Mod-End", true, ["⌘", "End"]],
  ])("%s (Mac %s)", (keys, mac, caps) => {
    expect(editorKeyCaps(keys, mac)).toEqual(caps);
  });
});
