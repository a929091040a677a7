// How deep the sidebar tree may open, from the user document.
import { useCallback, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import { sidebarMaxDepth, stateMap, type SidebarDepth } from "@/content/user-doc";

export function useSidebarMaxDepth(userDoc: Y.Doc): SidebarDepth | null {
  const subscribe = useCallback(
    (fn: () => void) => {
      const map = stateMap(userDoc);
      map.observe(fn);
      return () => map.unobserve(fn);
    },
    [userDoc],
  );
  const get = () => sidebarMaxDepth(userDoc);
  return useSyncExternalStore(subscribe, get, get);
}
