// A workspace in memory for the tree action tests: index and user documents,
// page and database documents by id, a store that records deletions, and the
// notices and navigations the actions made.
import * as Y from "yjs";
import { createIndexUndoManager } from "@/content/index-doc";
import type { DocHandle } from "@/sync/doc-manager";
import type { ReadOnlyReason } from "@/app/workspace-access";
import { createTreeActions } from "./tree-actions";
import { readOnlyActions } from "./read-only-actions";
import type { TreeActionDeps, TreeActions, TreeNotice } from "./types";

export interface Fixture {
  index: Y.Doc;
  user: Y.Doc;
  docs: Map<string, Y.Doc>;
  deleted: string[];
  meta: Map<string, unknown>;
  notices: TreeNotice[];
  opened: string[];
  renaming: (string | null)[];
  undo: Y.UndoManager;
  actions: TreeActions;
  /** Waits for the background work the actions started. */
  settle(): Promise<void>;
  page(id: string): Y.Doc;
  db(id: string): Y.Doc;
}

export function fixture(
  options: { unlocked?: boolean; settling?: Promise<boolean>; readOnly?: ReadOnlyReason; index?: Y.Doc; fill?: (index: Y.Doc) => void } = {},
): Fixture {
  const index = options.index ?? new Y.Doc();
  options.fill?.(index);
  const user = new Y.Doc();
  const docs = new Map<string, Y.Doc>();
  const get = (name: string) => {
    let d = docs.get(name);
    if (!d) docs.set(name, (d = new Y.Doc()));
    return d;
  };
  const handle = (name: string): Promise<DocHandle> => Promise.resolve({ name, doc: get(name), release() {} });
  const f = {
    index,
    user,
    docs,
    deleted: [] as string[],
    meta: new Map<string, unknown>(),
    notices: [] as TreeNotice[],
    opened: [] as string[],
    renaming: [] as (string | null)[],
    undo: createIndexUndoManager(index),
    settle: async () => {
      for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    },
    page: (id: string) => get(`page:${id}`),
    db: (id: string) => get(`db:${id}`),
  } as Fixture;
  const notify = (n: TreeNotice) => void f.notices.push(n);
  const deps: TreeActionDeps = {
    workspaceId: "w1",
    indexDoc: index,
    userDoc: user,
    userId: "u1",
    docs: { openPage: (id) => handle(`page:${id}`), openDatabase: (id) => handle(`db:${id}`) },
    store: {
      deleteDoc: async (name) => void f.deleted.push(name),
      setMeta: async (key, value) => void f.meta.set(key, value),
    },
    undo: f.undo,
    navigate: {
      page: (id) => void f.opened.push(`p:${id}`),
      database: (id) => void f.opened.push(`d:${id}`),
      folder: (id) => void f.opened.push(`f:${id}`),
    },
    renaming: { set: (id) => void f.renaming.push(id) },
    access: { readOnly: !!options.readOnly, reason: options.readOnly ?? null },
    notify,
    encryption: { unlocked: () => options.unlocked ?? false, settling: () => options.settling, openDialog: () => {} },
    baseUrl: "app://norvane",
    copyText: async () => {},
    today: () => "2025-03-04",
  };
  const actions = createTreeActions(deps);
  f.actions = options.readOnly ? readOnlyActions(actions, options.readOnly, index, notify, deps.today) : actions;
  return f;
}
