// Re-renders a view whenever a collaborative document changes.
import { useSyncExternalStore } from "react";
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
