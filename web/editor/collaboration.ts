// The editor's binding to its Yjs fragment: the collaboration extension with
// an undo manager for this editor's own changes, seeding of an empty
// fragment, and the guard that freezes the editor once the shared content
// cannot be shown.
import { Extension, type AnyExtension } from "@tiptap/core";
import Collaboration from "@tiptap/extension-collaboration";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { updateYFragment, ySyncPluginKey, yUndoPluginKey } from "@tiptap/y-tiptap";
import type * as Y from "yjs";
import { EDITOR_SEED, LOCAL } from "@/content/origins";
import { isBindingTransaction } from "./binding";
import { fastSyncPlugin, withFastUndoSelection } from "./fastSync";
import { withChangedMigrationCleanup } from "./migrationCleanup";
import { appendedBlocksFit, installPartialLoad, PartialLoadGuard, type PartialLoadOptions } from "./partialLoad";

export interface CollaborationSetup {
  doc: Y.Doc;
  field: string;
  /** True once the editor must not change anything any more. */
  isFrozen: () => boolean;
  /** Long block lists are loaded in parts (pages with progressive mounting). */
  loadInParts?: PartialLoadOptions | null;
}

const seedKey = new PluginKey("seedEmptyDoc");
const guardKey = new PluginKey("sharedContentGuard");

/**
 * Before the first local change of an empty fragment, writes the editor's
 * current document (the empty page) into it as its own "editor-seed"
 * transaction, so that undo never takes the page's frame away.
 */
export const SeedEmptyDoc = Extension.create({
  name: "seedEmptyDoc",
  addProseMirrorPlugins: () => [
    new Plugin({
      key: seedKey,
      filterTransaction(tr, state) {
        if (!tr.docChanged || isBindingTransaction(tr)) return true;
        const sync = ySyncPluginKey.getState(state);
        if (!sync || sync.type.length > 0 || sync.binding.invalidContentError !== null) return true;
        const { binding } = sync;
        binding.mux(() => {
          sync.doc.transact(() => {
            updateYFragment(sync.doc, sync.type, state.doc, binding);
          }, EDITOR_SEED);
        });
        return true;
      },
    }),
  ],
});

function sharedContentGuard(isFrozen: () => boolean): Extension {
  return Extension.create({
    name: "sharedContentGuard",
    priority: 10000,
    addProseMirrorPlugins: () => [
      new Plugin({
        key: guardKey,
        filterTransaction(tr) {
          // A frozen editor takes no transaction at all, so nothing is written back.
          if (isFrozen()) return false;
          // Changes mirrored from the shared document are never "cleaned up" locally.
          if (isBindingTransaction(tr)) tr.setMeta("preventClearDocument", true);
          return true;
        },
      }),
    ],
  });
}

/**
 * Makes the binding's first load of a long page load it in parts, and the
 * check of content from the binding check only what each batch appends.
 */
function withPartialLoad(plugins: Plugin[], options: PartialLoadOptions | null | undefined): Plugin[] {
  const sync = options ? plugins.find((p) => p.spec.key === ySyncPluginKey) : undefined;
  const view = sync?.spec.view;
  if (!options || !sync || !view) return plugins;
  sync.spec.view = (editorView) => {
    const binding = ySyncPluginKey.getState(editorView.state)?.binding;
    if (binding) installPartialLoad(binding, editorView, options);
    return view(editorView);
  };
  // Each editor's check has a key of its own ("filterInvalidContent$", "filterInvalidContent$1", …).
  const contentCheck = plugins.find((p) => (p as unknown as { key: string }).key.startsWith("filterInvalidContent$"));
  const check = contentCheck?.spec.filterTransaction;
  if (contentCheck && check) contentCheck.spec.filterTransaction = (tr, state) => appendedBlocksFit(tr) || check.call(contentCheck, tr, state);
  return plugins;
}

export function collaborationExtensions(setup: CollaborationSetup): AnyExtension[] {
  return [
    sharedContentGuard(setup.isFrozen),
    ...(setup.loadInParts ? [PartialLoadGuard] : []),
    // The binding, writing local changes through the windowed sync.
    Collaboration.extend({
      addProseMirrorPlugins() {
        const own = withPartialLoad(this.parent?.() ?? [], setup.loadInParts);
        return [...withChangedMigrationCleanup(withFastUndoSelection(own)), fastSyncPlugin()];
      },
    }).configure({
      document: setup.doc,
      field: setup.field,
      yUndoOptions: { trackedOrigins: [LOCAL] },
    }),
    SeedEmptyDoc,
  ];
}

/** Closes the current undo step so that the next change starts a new one. */
export function closeUndoStep(state: import("@tiptap/pm/state").EditorState): void {
  yUndoPluginKey.getState(state)?.undoManager.stopCapturing();
}

/**
 * Keeps every change from now on in one undo step until the returned release
 * is called (drags that change the document as they go).
 */
export function holdUndoStep(state: import("@tiptap/pm/state").EditorState): () => void {
  const manager = yUndoPluginKey.getState(state)?.undoManager;
  if (!manager) return () => {};
  manager.stopCapturing();
  const before = manager.captureTimeout;
  manager.captureTimeout = Number.MAX_SAFE_INTEGER;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    manager.captureTimeout = before;
    manager.stopCapturing();
  };
}
