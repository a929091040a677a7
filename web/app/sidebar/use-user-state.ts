// Sidebar settings kept in the user document's state map, read as React state.
import { useCallback, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import { isSectionCollapsed, sidebarMaxDepth, stateMap, type SidebarDepth } from "@/content/user-doc";

/** A value read from the user document's state map, read again whenever the map changes. */
export function useUserState<T>(userDoc: Y.Doc, read: (doc: Y.Doc) => T): T {
  const subscribe = useCallback(
    (fn: () => void) => {
      const map = stateMap(userDoc);
      map.observe(fn);
      return () => map.unobserve(fn);
    },
    [userDoc],
  );
  const get = () => read(userDoc);
  return useSyncExternalStore(subscribe, get, get);
}

/** How deep the sidebar tree may open. */
export function useSidebarMaxDepth(userDoc: Y.Doc): SidebarDepth | null {
  return useUserState(userDoc, sidebarMaxDepth);
}

/** Whether a sidebar section is folded. */
export function useSectionCollapsed(userDoc: Y.Doc, section: string): boolean {
  return useUserState(userDoc, (doc) => isSectionCollapsed(doc, section));
}
