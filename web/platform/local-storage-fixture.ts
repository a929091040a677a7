// For tests: a local storage kept in a map, put in place of the global one.
import { vi } from "vitest";

/** Stubs the global `localStorage` with one held in memory; answers the map behind it. */
export function stubLocalStorage(): Map<string, string> {
  const memory = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => memory.get(k) ?? null,
    setItem: (k: string, v: string) => void memory.set(k, v),
    removeItem: (k: string) => void memory.delete(k),
  });
  return memory;
}
