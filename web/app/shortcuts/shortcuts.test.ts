// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { chordDisplay, chordFromEvent, chordMatches, parseChord, canBind, type Chord } from "./chord";
import { editorKeyToChord, reservationOf } from "./reserved";
import { parseOverrides, resolveShortcuts, SHORTCUTS_KEY } from "./resolve";
import { createShortcutStore } from "./shortcuts";
import { handleShellKey } from "./shell-keys";
import type { ShortcutPlatform } from "./table";

const DESKTOP: ShortcutPlatform = { desktop: true, web: false, isMac: false };
const WEB: ShortcutPlatform = { desktop: false, web: true, isMac: false };
const c = (text: string) => parseChord(text)!;
const overrides = (keys: Record<string, unknown>) => parseOverrides(JSON.stringify({ v: 1, keys }));

function memoryStorage(failWrites = false) {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (failWrites) throw new Error("full");
      data.set(k, v);
    },
    removeItem: (k: string) => void data.delete(k),
  };
}

// The DOM stand-in reports AltGraph whenever Alt is held, which a real engine does not.
const key = (code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "isComposing", boolean>> = {}, altGraph = false) =>
  Object.assign(new KeyboardEvent("keydown", { code, bubbles: true, cancelable: true, ...mods }), {
    getModifierState: (k: string) => k === "AltGraph" && altGraph,
  });

describe("chords", () => {
  it.each([
    ["Mod+KeyK", { code: "KeyK", mod: true, alt: false, shift: false }],
    ["Alt+Shift+Slash", { code: "Slash", mod: false, alt: true, shift: true }],
    ["Mod+Mod+KeyK", null],
    ["Ctrl+KeyK", null],
    ["Mod+ArrowUp", null],
    ["Mod+F13", null],
    ["Mod+F12", { code: "F12", mod: true, alt: false, shift: false }],
  ])("parses %s", (text, chord) => expect(parseChord(text)).toEqual(chord));

  it("binds only chords with Mod or Alt", () => {
    expect(canBind(c("Shift+KeyX"))).toBe(false);
    expect(canBind(c("Alt+KeyX"))).toBe(true);
  });

  it("displays per platform", () => {
    expect(chordDisplay(c("Mod+Alt+Shift+Backslash"), false)).toBe("Ctrl+Alt+Shift+\\");
    expect(chordDisplay(c("Mod+Alt+Shift+KeyK"), true)).toBe("⌥⌘⇧K");
  });

  it.each<[string, Parameters<typeof key>[1], boolean, boolean]>([
    ["Ctrl", { ctrlKey: true }, false, true],
    ["Ctrl+Meta on Linux", { ctrlKey: true, metaKey: true }, false, false],
    ["Meta on a Mac", { metaKey: true }, true, true],
    ["Ctrl+Meta on a Mac", { ctrlKey: true, metaKey: true }, true, false],
    ["extra Shift", { ctrlKey: true, shiftKey: true }, false, false],
    ["composing", { ctrlKey: true, isComposing: true }, false, false],
  ])("Mod+KeyK against %s", (_name, mods, mac, expected) => {
    expect(chordMatches(c("Mod+KeyK"), key("KeyK", mods), mac)).toBe(expected);
  });

  it("matches nothing with AltGraph held, except on a Mac", () => {
    expect(chordMatches(c("Alt+KeyQ"), key("KeyQ", { altKey: true }, true), false)).toBe(false);
    expect(chordMatches(c("Alt+KeyQ"), key("KeyQ", { altKey: true }, true), true)).toBe(true);
  });

  it("records no chord for keys outside the valid codes", () => {
    expect(chordFromEvent(key("ArrowUp", { ctrlKey: true }), false)).toBeNull();
    expect(chordFromEvent(key("KeyQ", { altKey: true }), false)).toEqual(c("Alt+KeyQ"));
  });
});

describe("reservations", () => {
  it.each<[string, ShortcutPlatform, string | null]>([
    ["Mod+KeyP", DESKTOP, "Used by the editor: Print."],
    ["Mod+KeyP", WEB, "Used by the editor: Print."],
    ["Mod+KeyL", WEB, "Your browser keeps this key."],
    ["Mod+KeyL", DESKTOP, null],
    ["Mod+Slash", DESKTOP, "Used by the editor: Block menu."],
    ["Mod+Shift+KeyZ", DESKTOP, "Used by the editor: Redo."],
    ["Alt+KeyH", DESKTOP, "Used on the canvas: Align center."],
    ["Mod+KeyC", DESKTOP, "Used for copy and paste."],
    ["Alt+F4", DESKTOP, "The app uses this key."],
    ["Mod+KeyM", { desktop: true, web: false, isMac: true }, "The app's menu uses this key."],
  ])("%s", (text, platform, message) => {
    expect(reservationOf(c(text), platform)?.message ?? null).toBe(message);
  });

  it("lets the palette keep the editor's link key", () => {
    expect(reservationOf(c("Mod+KeyK"), DESKTOP, "palette")).toBeNull();
    expect(reservationOf(c("Mod+KeyK"), DESKTOP, "new-page")?.message).toBe("Used by the editor: Link.");
  });

  it("converts the editor's notation", () => {
    expect(editorKeyToChord("Mod-Shift-s")).toEqual(c("Mod+Shift+KeyS"));
    expect(editorKeyToChord("mod-/")).toEqual(c("Mod+Slash"));
    expect(editorKeyToChord("Mod-Enter")).toBeNull();
    expect(editorKeyToChord("Ctrl-b")).toBeNull();
  });
});

describe("resolution", () => {
  it("uses the platform's defaults", () => {
    expect(resolveShortcuts({}, DESKTOP)["new-page"].effective).toEqual(c("Mod+KeyN"));
    expect(resolveShortcuts({}, WEB)["new-page"].effective).toEqual(c("Alt+KeyN"));
    expect(resolveShortcuts({}, WEB)["pin-tabs"].effective).toEqual(c("Mod+Alt+Digit1"));
  });

  it("reserves an override by platform", () => {
    const o = overrides({ palette: "Mod+KeyL" });
    expect(resolveShortcuts(o, DESKTOP).palette.effective).toEqual(c("Mod+KeyL"));
    const web = resolveShortcuts(o, WEB).palette;
    expect(web.effective).toBeNull();
    expect(web.problem).toMatchObject({ kind: "reserved", reservation: { message: "Your browser keeps this key." } });
  });

  it("gives a changed shortcut the chord over the default it collides with", () => {
    const t = resolveShortcuts(overrides({ "new-page": "Mod+KeyJ" }), DESKTOP);
    expect(t["new-page"]).toMatchObject({ changed: true, effective: c("Mod+KeyJ"), problem: null });
    expect(t.journal).toMatchObject({ effective: null, problem: { kind: "duplicate", with: "new-page" } });
  });

  it("keeps a fixed shortcut at its default, or off", () => {
    expect(resolveShortcuts(overrides({ "pin-tabs": "Mod+Shift+Digit1" }), DESKTOP)["pin-tabs"].effective).toEqual(c("Mod+Digit1"));
    const off = resolveShortcuts(overrides({ "pin-tabs": null }), DESKTOP)["pin-tabs"];
    expect(off).toMatchObject({ stored: null, effective: null, changed: true });
  });

  it("claims all nine digits for the pinned tabs", () => {
    const t = resolveShortcuts(overrides({ journal: "Mod+Digit5" }), DESKTOP);
    expect(t.journal.effective).toEqual(c("Mod+Digit5"));
    expect(t["pin-tabs"].problem).toEqual({ kind: "duplicate", with: "journal" });
  });

  it.each([
    ["not JSON", "{"],
    ["version 2", JSON.stringify({ v: 2, keys: { journal: null } })],
    ["keys not an object", JSON.stringify({ v: 1, keys: [1] })],
    ["an array", "[]"],
  ])("reads %s as no overrides", (_n, text) => expect(parseOverrides(text)).toEqual({}));

  it("skips unknown ids, wrong values and chords that cannot be bound", () => {
    expect(overrides({ nope: "Mod+KeyB", journal: 3, "new-page": "Shift+KeyX", "move-to": "Mod+KeyG", "full-width": null })).toEqual({
      "move-to": c("Mod+KeyG"),
      "full-width": null,
    });
  });
});

describe("shortcut store", () => {
  it("stores overrides, drops one equal to the default and resets", () => {
    const storage = memoryStorage();
    const s = createShortcutStore({ platform: DESKTOP, storage });
    const heard = vi.fn();
    s.table.subscribe(heard);
    expect(s.setShortcut("journal", c("Mod+KeyG"))).toBe(true);
    expect(JSON.parse(storage.data.get(SHORTCUTS_KEY)!)).toEqual({ v: 1, keys: { journal: "Mod+KeyG" } });
    expect(s.display("journal")).toBe("Ctrl+G");
    s.setShortcut("journal", c("Mod+KeyJ"));
    expect(JSON.parse(storage.data.get(SHORTCUTS_KEY)!).keys).toEqual({});
    s.setShortcut("journal", null);
    expect(s.effective("journal")).toBeNull();
    s.resetAllShortcuts();
    expect(s.effective("journal")).toEqual(c("Mod+KeyJ"));
    expect(heard).toHaveBeenCalledTimes(4);
  });

  it("refuses other keys for a fixed shortcut and unbindable chords", () => {
    const s = createShortcutStore({ platform: DESKTOP, storage: memoryStorage() });
    expect(s.setShortcut("pin-tabs", c("Mod+Shift+Digit1"))).toBe(false);
    expect(s.setShortcut("journal", c("Shift+KeyX"))).toBe(false);
    expect(s.setShortcut("pin-tabs", null)).toBe(true);
    expect(s.effective("pin-tabs")).toBeNull();
    expect(s.display("pin-tabs")).toBeNull();
    s.resetShortcut("pin-tabs");
    expect(s.display("pin-tabs")).toBe("Ctrl+1–9");
  });

  it("keeps overrides in memory when storage refuses them", () => {
    const s = createShortcutStore({ platform: DESKTOP, storage: memoryStorage(true) });
    s.setShortcut("move-to", c("Mod+KeyG"));
    expect(s.effective("move-to")).toEqual(c("Mod+KeyG"));
  });

  it("follows changes made in another window", () => {
    const storage = memoryStorage();
    const events = new EventTarget();
    const s = createShortcutStore({ platform: DESKTOP, storage, events: events as unknown as Window });
    storage.data.set(SHORTCUTS_KEY, JSON.stringify({ v: 1, keys: { journal: null } }));
    events.dispatchEvent(Object.assign(new Event("storage"), { key: SHORTCUTS_KEY }));
    expect(s.effective("journal")).toBeNull();
  });
});

describe("shell keys", () => {
  const setup = (narrow = false) => {
    const shortcuts = createShortcutStore({ platform: DESKTOP, storage: memoryStorage() });
    const opened: number[] = [];
    const ran: string[] = [];
    const ctx = {
      shortcuts,
      narrow,
      openPinDigit: (d: number) => (opened.push(d), d <= 3),
      actions: {
        "new-page": () => (ran.push("new-page"), true),
        "full-width": () => false,
      },
    };
    return { ctx, opened, ran, shortcuts };
  };

  it("opens pinned tabs by digit and suppresses the key only when it did something", () => {
    const { ctx, opened } = setup();
    const e1 = key("Digit2", { ctrlKey: true });
    expect(handleShellKey(e1, ctx)).toBe(true);
    expect(e1.defaultPrevented).toBe(true);
    const e9 = key("Digit9", { ctrlKey: true });
    expect(handleShellKey(e9, ctx)).toBe(false);
    expect(e9.defaultPrevented).toBe(false);
    expect(opened).toEqual([2, 9]);
  });

  it("does nothing with pins in the narrow layout, while recording, or for a turned-off shortcut", () => {
    const narrow = setup(true);
    expect(handleShellKey(key("Digit1", { ctrlKey: true }), narrow.ctx)).toBe(false);
    const rec = setup();
    rec.shortcuts.recording.set(true);
    expect(handleShellKey(key("KeyN", { ctrlKey: true }), rec.ctx)).toBe(false);
    const off = setup();
    off.shortcuts.setShortcut("new-page", null);
    expect(handleShellKey(key("KeyN", { ctrlKey: true }), off.ctx)).toBe(false);
    expect([...narrow.opened, ...rec.ran, ...off.ran]).toEqual([]);
  });

  it("ignores a chord without Mod while typing", () => {
    const { ctx, ran, shortcuts } = setup();
    shortcuts.setShortcut("new-page", c("Alt+KeyY"));
    const input = document.createElement("input");
    document.body.append(input);
    const typed = key("KeyY", { altKey: true });
    input.dispatchEvent(typed);
    expect(handleShellKey(typed, ctx)).toBe(false);
    expect(handleShellKey(key("KeyY", { altKey: true }), ctx)).toBe(true);
    expect(ran).toEqual(["new-page"]);
    input.remove();
  });

  it("leaves the default of a shortcut that did nothing", () => {
    const { ctx } = setup();
    const e = key("KeyF", { ctrlKey: true, shiftKey: true });
    expect(handleShellKey(e, ctx)).toBe(false);
    expect(e.defaultPrevented).toBe(false);
  });
});

export type { Chord };
