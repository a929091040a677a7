// React bindings of the index view: each hook re-renders only when its part
// of the index changes.
import { useCallback, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import type { IndexNode, WorkspaceSettings } from "@/content/index-doc";
import { getIndexView, type IndexView } from "@/app/shell/index-view";

export function useIndexNode(doc: Y.Doc, id: string | null | undefined): IndexNode | null {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => (id ? view.subscribeNode(id, fn) : () => {}), [view, id]);
  const get = () => (id ? view.node(id) : null);
  return useSyncExternalStore(subscribe, get, get);
}

export function useIndexChildren(doc: Y.Doc, parentId: string | null): readonly string[] {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribeChildren(parentId, fn), [view, parentId]);
  const get = () => view.children(parentId);
  return useSyncExternalStore(subscribe, get, get);
}

export function useIndexPageCount(doc: Y.Doc, parentId: string | null): number {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribePageCount(parentId, fn), [view, parentId]);
  const get = () => view.pageCount(parentId);
  return useSyncExternalStore(subscribe, get, get);
}

export function useIndexNodes(doc: Y.Doc): readonly IndexNode[] {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribeAll(fn), [view]);
  const get = () => view.allNodes();
  return useSyncExternalStore(subscribe, get, get);
}

/** A number that grows with every change of any node; cheaper than `useIndexNodes` when the nodes are read one by one. */
export function useIndexChangeVersion(doc: Y.Doc): number {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribeAll(fn), [view]);
  const get = () => view.changeVersion();
  return useSyncExternalStore(subscribe, get, get);
}

export function useIndexSettings(doc: Y.Doc): WorkspaceSettings {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribeSettings(fn), [view]);
  const get = () => view.settings();
  return useSyncExternalStore(subscribe, get, get);
}

/** The structure version; grows when nodes are added, removed, moved, trashed or change kind. */
export function useStructureVersion(doc: Y.Doc): number {
  const view = getIndexView(doc);
  const subscribe = useCallback((fn: () => void) => view.subscribeStructure(fn), [view]);
  const get = () => view.structureVersion();
  return useSyncExternalStore(subscribe, get, get);
}

export type { IndexView };
