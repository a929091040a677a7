// The sync binding clears its position-migration maps after every transaction that changed one, and finds
// them by walking every top-level type of the document, once per editor and transaction. A canvas page keeps
// one top-level fragment per note, so with its live note editors every drag frame walked thousands of
// names per editor. Here the same clean-up looks only at the top-level types the transaction changed.
import type { Plugin } from "@tiptap/pm/state";
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import type * as Y from "yjs";

/** The binding's prefix of the maps holding position migrations. */
export const MIGRATION_PREFIX = "__tiptap_position_migrations:";

type Listener = (tr: Y.Transaction) => void;

/** The top-level names of a document's types, rebuilt when the document gains a top-level type. */
const topNames = new WeakMap<Y.Doc, { size: number; names: Map<unknown, string> }>();

function topLevelName(doc: Y.Doc, type: unknown): string | undefined {
  let entry = topNames.get(doc);
  if (!entry || (!entry.names.has(type) && entry.size !== doc.share.size)) {
    entry = { size: doc.share.size, names: new Map([...doc.share].map(([name, t]) => [t, name])) };
    topNames.set(doc, entry);
  }
  return entry.names.get(type);
}

/** Clears the migration maps the transaction changed, as the binding's own clean-up does. */
export function clearChangedMigrations(doc: Y.Doc, tr: Y.Transaction): void {
  let stores: Y.Map<unknown>[] | null = null;
  for (const type of tr.changed.keys()) {
    if (type._item !== null) continue;
    const name = topLevelName(doc, type);
    if (name === undefined || !name.startsWith(MIGRATION_PREFIX)) continue;
    const store = doc.getMap(name);
    if (store.size > 0) (stores ??= []).push(store);
  }
  if (!stores) return;
  doc.transact((t) => {
    t.meta.set("addToHistory", false);
    for (const store of stores) store.clear();
  }, clearChangedMigrations);
}

function afterTransactionListeners(doc: Y.Doc): Set<Listener> {
  return (doc as unknown as { _observers: Map<string, Set<Listener>> })._observers.get("afterTransaction") ?? new Set();
}

/**
 * Makes the sync plugin's view use `clearChangedMigrations` in place of the clean-up it registers after
 * every transaction (the one after-transaction listener its view adds).
 */
export function withChangedMigrationCleanup(plugins: Plugin[]): Plugin[] {
  for (const plugin of plugins) {
    const original = plugin.spec.view;
    if (plugin.spec.key !== ySyncPluginKey || !original) continue;
    plugin.spec.view = (view) => {
      const doc = ySyncPluginKey.getState(view.state)?.doc as Y.Doc | undefined;
      const before = doc ? new Set(afterTransactionListeners(doc)) : new Set<Listener>();
      const inner = original(view);
      if (!doc) return inner;
      const added = [...afterTransactionListeners(doc)].filter((f) => !before.has(f));
      if (added.length !== 1) return inner;
      const cleanup: Listener = (tr) => clearChangedMigrations(doc, tr);
      doc.off("afterTransaction", added[0]);
      doc.on("afterTransaction", cleanup);
      return {
        ...inner,
        destroy: () => {
          doc.off("afterTransaction", cleanup);
          inner.destroy?.();
        },
      };
    };
  }
  return plugins;
}
