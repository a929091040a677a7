// What the link views need of the store: its link queries and the "links"
// change events of a workspace, with a hook that keeps a view's data fresh.
import { useEffect, useMemo, useRef } from "react";
import { useStore } from "@/app/app-store";
import type { Store } from "@/store/store-api";
import { createReloader, type Reloader } from "./reloader";

export type LinkStore = Pick<Store, "backlinks" | "unlinkedMentions" | "linkGraph" | "linksSeq">;

export interface LinkSource {
  store: LinkStore;
  onLinks(workspaceId: string, listener: () => void): () => void;
}

export function useLinkSource(): LinkSource {
  const { store, ctx } = useStore();
  return {
    store: store as unknown as LinkStore,
    onLinks: (workspaceId, listener) =>
      ctx?.onLinksChanged((change) => {
        if (change.workspaceId === workspaceId) listener();
      }) ?? (() => {}),
  };
}

/**
 * Runs `load` now and whenever the workspace's links change (after `delayMs`)
 * or the window regains focus with a moved links sequence; loads are single
 * flight. `load` returns the sequence it read. Nothing runs while disabled.
 */
export function useLinkReload(
  workspaceId: string,
  delayMs: number,
  load: (store: LinkStore) => Promise<number | null>,
  deps: readonly unknown[],
  enabled = true,
): { request(): Promise<void> } {
  const source = useLinkSource();
  const sourceRef = useRef(source);
  sourceRef.current = source;
  const loadRef = useRef(load);
  loadRef.current = load;
  const reloader = useRef<Reloader | null>(null);

  useEffect(() => {
    if (!enabled) return;
    const { store, onLinks } = sourceRef.current;
    const r = createReloader({ delayMs, load: () => loadRef.current(store), readSeq: () => store.linksSeq(workspaceId) });
    reloader.current = r;
    void r.request();
    const off = onLinks(workspaceId, () => r.later());
    const onFocus = () => void r.checkSeq();
    window.addEventListener("focus", onFocus);
    return () => {
      off();
      window.removeEventListener("focus", onFocus);
      r.dispose();
      if (reloader.current === r) reloader.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [workspaceId, delayMs, enabled, ...deps]);

  return useMemo(() => ({ request: () => reloader.current?.request() ?? Promise.resolve() }), []);
}
