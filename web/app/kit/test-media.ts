// A controllable stand-in for window.matchMedia in DOM tests.

export interface FakeMedia {
  set(query: string, matches: boolean): void;
  restore(): void;
}

export function installFakeMedia(initial: Record<string, boolean> = {}): FakeMedia {
  const state = new Map(Object.entries(initial));
  const listeners = new Map<string, Set<() => void>>();
  const original = window.matchMedia;
  window.matchMedia = ((query: string) => ({
    get matches() {
      return state.get(query) ?? false;
    },
    media: query,
    onchange: null,
    addEventListener: (_: string, fn: () => void) => {
      if (!listeners.has(query)) listeners.set(query, new Set());
      listeners.get(query)!.add(fn);
    },
    removeEventListener: (_: string, fn: () => void) => listeners.get(query)?.delete(fn),
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => true,
  })) as unknown as typeof window.matchMedia;
  return {
    set(query, matches) {
      state.set(query, matches);
      for (const fn of listeners.get(query) ?? []) fn();
    },
    restore() {
      window.matchMedia = original;
    },
  };
}
