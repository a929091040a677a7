// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { createShortcutStore } from "@/app/shortcuts";
import { handlePaletteKey } from "@/app/palette/palette-keys";

const linux = { desktop: true, web: false, isMac: false };

// The test DOM reports AltGraph whenever Alt is held; a real keyboard reports it only for the AltGr key.
function press(target: HTMLElement, init: KeyboardEventInit & { altGraph?: boolean }) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, "target", { value: target });
  Object.defineProperty(event, "getModifierState", { value: (key: string) => (key === "AltGraph" ? init.altGraph === true : false) });
  return event;
}

afterEach(() => {
  document.body.innerHTML = "";
  localStorage.clear();
});

describe("the palette's shortcut", () => {
  it.each<[string, KeyboardEventInit & { altGraph?: boolean }, boolean]>([
    ["Ctrl+K", { code: "KeyK", ctrlKey: true }, true],
    ["Ctrl+Meta+K (Meta matches nothing on Linux)", { code: "KeyK", ctrlKey: true, metaKey: true }, false],
    ["Ctrl+Shift+K", { code: "KeyK", ctrlKey: true, shiftKey: true }, false],
    ["Ctrl+K while composing", { code: "KeyK", ctrlKey: true, isComposing: true }, false],
    ["Ctrl+K with AltGr held", { code: "KeyK", ctrlKey: true, altGraph: true }, false],
  ])("%s", (_, init, handled) => {
    const shortcuts = createShortcutStore({ platform: linux });
    let toggled = 0;
    expect(handlePaletteKey(press(document.body, init), shortcuts, () => toggled++)).toBe(handled);
    expect(toggled).toBe(handled ? 1 : 0);
  });

  it("leaves Ctrl+K to the editor over selected text, and ignores keys while recording", () => {
    const shortcuts = createShortcutStore({ platform: linux });
    document.body.innerHTML = `<div contenteditable="true"><p id="p">Some words</p></div>`;
    const p = document.getElementById("p")!;
    const range = document.createRange();
    range.selectNodeContents(p);
    window.getSelection()!.removeAllRanges();
    window.getSelection()!.addRange(range);
    expect(handlePaletteKey(press(p, { code: "KeyK", ctrlKey: true }), shortcuts, () => {})).toBe(false);
    window.getSelection()!.collapseToStart();
    expect(handlePaletteKey(press(p, { code: "KeyK", ctrlKey: true }), shortcuts, () => {})).toBe(true);

    shortcuts.recording.set(true);
    expect(handlePaletteKey(press(document.body, { code: "KeyK", ctrlKey: true }), shortcuts, () => {})).toBe(false);
  });

  it("follows an override, and an Alt chord does nothing while typing in a field", () => {
    const storage = new Map<string, string>();
    const shortcuts = createShortcutStore({
      platform: linux,
      storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v), removeItem: (k) => void storage.delete(k) },
    });
    expect(shortcuts.setShortcut("palette", { code: "KeyP", mod: false, alt: true, shift: false })).toBe(true);
    document.body.innerHTML = `<input id="i">`;
    const input = document.getElementById("i")!;
    expect(handlePaletteKey(press(input, { code: "KeyP", altKey: true }), shortcuts, () => {})).toBe(false);
    expect(handlePaletteKey(press(document.body, { code: "KeyP", altKey: true }), shortcuts, () => {})).toBe(true);
    expect(handlePaletteKey(press(document.body, { code: "KeyK", ctrlKey: true }), shortcuts, () => {})).toBe(false);
  });
});
