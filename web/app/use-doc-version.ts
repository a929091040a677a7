// Re-renders a view when a collaborative document changes: on every change
// (`useDocVersion`), or only when what the view reads from it changed
// (`useDocValue`).
import { useCallback, useRef, useSyncExternalStore } from "react";
import type * as Y from "yjs";

const versions = new WeakMap<Y.Doc, number>();

export function useDocVersion(doc: Y.Doc): number {
  return useSyncExternalStore(
    (onChange) => {
      const bump = () => {
        versions.set(doc, (versions.get(doc) ?? 0) + 1);
        onChange();
      };
      doc.on("update", bump);
      return () => doc.off("update", bump);
    },
    () => versions.get(doc) ?? 0,
  );
}

/** Lists of the same values in the same order. */
export const sameItems = <T,>(a: readonly T[], b: readonly T[]): boolean => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));

/**
 * What `read` takes from `doc`, read again after every change of it; the view
 * draws again only when the value differs from the last one (`same`), so
 * changes elsewhere in the document cost it nothing.
 */
export function useDocValue<T>(doc: Y.Doc, read: () => T, same: (a: T, b: T) => boolean = Object.is): T {
  const last = useRef<{ value: T } | null>(null);
  const subscribe = useCallback(
    (onChange: () => void) => {
      doc.on("update", onChange);
      return () => doc.off("update", onChange);
    },
    [doc],
  );
  const get = (): T => {
    const value = read();
    if (last.current && same(last.current.value, value)) return last.current.value;
    last.current = { value };
    return value;
  };
  return useSyncExternalStore(subscribe, get, get);
}
