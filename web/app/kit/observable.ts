import { useCallback, useRef, useSyncExternalStore } from "react";

export interface Observable<T> {
  get(): T;
  /** Replaces the value; listeners hear of it only when it is not the same value. */
  set(value: T): void;
  /** Returns the operation that stops listening. */
  subscribe(listener: (value: T) => void): () => void;
}

export function createObservable<T>(initial: T): Observable<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      for (const listener of [...listeners]) listener(next);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

const identity = <T,>(value: T) => value;

/**
 * Renders with the selected part of an observable value; the view re-renders
 * only when that part changes (by `isEqual`, default `Object.is`).
 */
export function useObservable<T, S = T>(
  source: Observable<T>,
  select: (value: T) => S = identity as (value: T) => S,
  isEqual: (a: S, b: S) => boolean = Object.is,
): S {
  const cache = useRef<{ source: Observable<T>; input: T; output: S } | null>(null);
  const selectRef = useRef(select);
  const equalRef = useRef(isEqual);
  selectRef.current = select;
  equalRef.current = isEqual;

  const subscribe = useCallback((onChange: () => void) => source.subscribe(onChange), [source]);
  const snapshot = () => {
    const input = source.get();
    const last = cache.current;
    if (last && last.source === source && Object.is(last.input, input)) return last.output;
    const output = selectRef.current(input);
    if (last && last.source === source && equalRef.current(last.output, output)) {
      cache.current = { source, input, output: last.output };
      return last.output;
    }
    cache.current = { source, input, output };
    return output;
  };
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

function mediaQueryList(query: string): MediaQueryList | null {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(query) : null;
  } catch {
    return null;
  }
}

/** True while the media query matches; false where the page cannot evaluate media queries. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = mediaQueryList(query);
      if (!list) return () => {};
      list.addEventListener?.("change", onChange);
      return () => list.removeEventListener?.("change", onChange);
    },
    [query],
  );
  const snapshot = () => mediaQueryList(query)?.matches ?? false;
  return useSyncExternalStore(subscribe, snapshot, () => false);
}
