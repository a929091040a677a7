import { useCallback, useSyncExternalStore } from "react";

export const SKIN_TONE_STORAGE_KEY = "tarnlewicks:emoji-skin-tone";
export const SKIN_TONE_NAMES = ["Default", "Light", "Medium-light", "Medium", "Medium-dark", "Dark"] as const;

/** The stored tone, an integer 0 (default) to 5; anything else reads as 0. */
export function readSkinTone(): number {
  let raw: string | null = null;
  try {
    raw = window.localStorage.getItem(SKIN_TONE_STORAGE_KEY);
  } catch {
    return 0;
  }
  if (raw === null || !/^\d$/.test(raw.trim())) return 0;
  const tone = Number(raw.trim());
  return tone >= 0 && tone <= 5 ? tone : 0;
}

const listeners = new Set<() => void>();

export function writeSkinTone(tone: number): void {
  const value = Number.isInteger(tone) && tone >= 0 && tone <= 5 ? tone : 0;
  try {
    window.localStorage.setItem(SKIN_TONE_STORAGE_KEY, String(value));
    memory = null;
  } catch {
    // Ignored: the choice lasts for this page only.
    memory = value;
  }
  for (const listener of listeners) listener();
}

let memory: number | null = null;

function current(): number {
  const stored = readSkinTone();
  return memory ?? stored;
}

export function useSkinTone(): [number, (tone: number) => void] {
  const subscribe = useCallback((fn: () => void) => {
    listeners.add(fn);
    return () => listeners.delete(fn);
  }, []);
  const tone = useSyncExternalStore(subscribe, current, () => 0);
  return [tone, writeSkinTone];
}
