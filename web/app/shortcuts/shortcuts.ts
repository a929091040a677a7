// The shortcut table of this page: the resolved shortcuts as an observable
// value, changed through the overrides in local storage.
import { createObservable, type Observable } from "@/app/kit/observable";
import { getPlatform } from "@/platform/use-session";
import { canBind, chordDisplay, chordKeys, sameChord, detectMac, type Chord } from "./chord";
import { parseOverrides, resolveShortcuts, serializeOverrides, SHORTCUTS_KEY, type ResolvedTable } from "./resolve";
import { shortcutDef, type ShortcutId, type ShortcutPlatform } from "./table";

export interface ShortcutStore {
  table: Observable<ResolvedTable>;
  platform: ShortcutPlatform;
  /** True while the shortcut settings capture a key; shortcuts do nothing meanwhile. */
  recording: Observable<boolean>;
  effective(id: ShortcutId): Chord | null;
  /** The keys shown beside a command, or null when the shortcut has none. */
  display(id: ShortcutId): string | null;
  displayKeys(id: ShortcutId): string[] | null;
  /** Binds a chord, or turns the shortcut off with null; false when the chord cannot be bound. */
  setShortcut(id: ShortcutId, chord: Chord | null): boolean;
  resetShortcut(id: ShortcutId): void;
  resetAllShortcuts(): void;
  dispose(): void;
}

export interface ShortcutStoreOptions {
  platform: ShortcutPlatform;
  storage?: Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
  /** Where "storage" events come from; the window by default. */
  events?: Pick<Window, "addEventListener" | "removeEventListener"> | null;
}

export function createShortcutStore({ platform, storage = null, events = null }: ShortcutStoreOptions): ShortcutStore {
  // When storage refuses writes, the overrides live here for the page's life.
  let memory: string | null = null;
  const read = (): string | null => {
    if (memory !== null) return memory;
    try {
      return storage?.getItem(SHORTCUTS_KEY) ?? null;
    } catch {
      return null;
    }
  };
  let text = read();
  const table = createObservable(resolveShortcuts(parseOverrides(text), platform));
  const refresh = () => {
    const next = read();
    if (next === text) return;
    text = next;
    table.set(resolveShortcuts(parseOverrides(text), platform));
  };
  const write = (change: (o: ReturnType<typeof parseOverrides>) => void) => {
    const overrides = parseOverrides(read());
    change(overrides);
    const next = serializeOverrides(overrides);
    try {
      storage?.setItem(SHORTCUTS_KEY, next);
    } catch {
      // Checked below.
    }
    let back: string | null = null;
    try {
      back = storage?.getItem(SHORTCUTS_KEY) ?? null;
    } catch {
      back = null;
    }
    memory = back === next ? null : next;
    refresh();
  };
  const onStorage = (e: Event) => {
    const key = (e as StorageEvent).key;
    if (key === SHORTCUTS_KEY || key === null) refresh();
  };
  events?.addEventListener("storage", onStorage);

  const effective = (id: ShortcutId) => table.get()[id].effective;
  const keysOf = (id: ShortcutId) => {
    const chord = effective(id);
    if (!chord) return null;
    return id === "pin-tabs" ? chordKeys(chord, platform.isMac, "1–9") : chordKeys(chord, platform.isMac);
  };

  return {
    table,
    platform,
    recording: createObservable(false),
    effective,
    displayKeys: keysOf,
    display(id) {
      const chord = effective(id);
      if (!chord) return null;
      return chordDisplay(chord, platform.isMac, id === "pin-tabs" ? "1–9" : undefined);
    },
    setShortcut(id, chord) {
      const def = shortcutDef(id);
      const dflt = table.get()[id].default;
      if (chord && !canBind(chord)) return false;
      if (chord && def.fixed && !sameChord(chord, dflt)) return false;
      write((o) => {
        if (chord && sameChord(chord, dflt)) delete o[id];
        else o[id] = chord;
      });
      return true;
    },
    resetShortcut: (id) => write((o) => void delete o[id]),
    resetAllShortcuts: () => write((o) => {
      for (const k of Object.keys(o)) delete o[k as ShortcutId];
    }),
    dispose: () => events?.removeEventListener("storage", onStorage),
  };
}

let pageStore: ShortcutStore | null = null;

const localStore = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

/** The shortcut table of this page, made on first use. */
export function getShortcuts(): ShortcutStore {
  if (!pageStore) {
    const kind = getPlatform()?.kind ?? "web";
    pageStore = createShortcutStore({
      platform: { desktop: kind === "desktop", web: kind === "web", isMac: detectMac() },
      storage: typeof window !== "undefined" ? localStore() : null,
      events: typeof window !== "undefined" ? window : null,
    });
  }
  return pageStore;
}
