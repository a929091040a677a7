// Undo: one manager per database document, action ids that tie together the
// steps one user action leaves in several documents, and a combined undo
// over the workspace's index history and every open database's history.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { ACTION_META, metaMap, propertiesMap, rowsMap, viewsMap } from "./doc";

const STEP_ACTION = "actionId";
const STEP_COUNTER = "counter";

/** The database document's own history: local edits, merged within 500 ms. */
export function createDatabaseUndoManager(doc: Y.Doc): Y.UndoManager {
  const um = new Y.UndoManager([propertiesMap(doc), rowsMap(doc), viewsMap(doc), metaMap(doc)], {
    trackedOrigins: new Set([LOCAL]),
    captureTimeout: 500,
  });
  trackActions(um);
  return um;
}

interface Tracking {
  /** The action id of the transaction being captured. */
  pending?: string;
  /** The action id of the step being undone or redone, copied onto its opposite step. */
  reversing?: string;
  listeners: Set<(um: Y.UndoManager, item: Y.UndoManager["undoStack"][number]) => void>;
}

const tracking = new WeakMap<Y.UndoManager, Tracking>();

/** Makes the manager copy each transaction's action id onto the step it creates or extends. */
export function trackActions(um: Y.UndoManager): Tracking {
  let t = tracking.get(um);
  if (t) return t;
  const state: Tracking = { listeners: new Set() };
  t = state;
  tracking.set(um, state);
  const capture = um.captureTransaction;
  um.captureTransaction = (tr: Y.Transaction) => {
    const id = tr.meta.get(ACTION_META);
    state.pending = typeof id === "string" ? id : undefined;
    return capture(tr);
  };
  const mark = (e: { stackItem: Y.UndoManager["undoStack"][number] }): void => {
    const id = um.undoing || um.redoing ? state.reversing : state.pending;
    if (id !== undefined) e.stackItem.meta.set(STEP_ACTION, id);
    else if (!um.undoing && !um.redoing) e.stackItem.meta.delete(STEP_ACTION);
    for (const l of state.listeners) l(um, e.stackItem);
  };
  um.on("stack-item-added", mark);
  um.on("stack-item-updated", mark);
  return state;
}

const actionOf = (item: Y.UndoManager["undoStack"][number] | undefined): string | undefined =>
  item?.meta.get(STEP_ACTION) as string | undefined;
const counterOf = (item: Y.UndoManager["undoStack"][number] | undefined): number =>
  (item?.meta.get(STEP_COUNTER) as number | undefined) ?? -1;

/** Stops merging further changes into the current step of each manager. */
export function stopCapturing(managers: readonly Y.UndoManager[] | undefined): void {
  for (const um of managers ?? []) um.stopCapturing();
}

export interface CombinedUndo {
  add(um: Y.UndoManager): () => void;
  undo(): boolean;
  redo(): boolean;
  canUndo(): boolean;
  canRedo(): boolean;
  stopCapturing(): void;
}

/**
 * Undo over several managers: the step with the highest counter goes first,
 * together with the top step of every other manager that carries its action id.
 */
export function createCombinedUndo(): CombinedUndo {
  const managers = new Set<Y.UndoManager>();
  let counter = 0;
  const stamp = (_um: Y.UndoManager, item: Y.UndoManager["undoStack"][number]): void => {
    item.meta.set(STEP_COUNTER, ++counter);
  };
  const step = (kind: "undo" | "redo"): boolean => {
    const stackOf = (um: Y.UndoManager) => (kind === "undo" ? um.undoStack : um.redoStack);
    let best: Y.UndoManager | undefined;
    for (const um of managers) {
      const top = stackOf(um)[stackOf(um).length - 1];
      if (top && (!best || counterOf(top) > counterOf(stackOf(best)[stackOf(best).length - 1]))) best = um;
    }
    if (!best) return false;
    const action = actionOf(stackOf(best)[stackOf(best).length - 1]);
    const run = (um: Y.UndoManager): void => {
      const t = trackActions(um);
      t.reversing = actionOf(stackOf(um)[stackOf(um).length - 1]);
      try {
        if (kind === "undo") um.undo();
        else um.redo();
      } finally {
        t.reversing = undefined;
      }
    };
    run(best);
    if (action !== undefined) {
      for (const um of managers) {
        if (um !== best && actionOf(stackOf(um)[stackOf(um).length - 1]) === action) run(um);
      }
    }
    return true;
  };
  return {
    add(um) {
      managers.add(um);
      const t = trackActions(um);
      t.listeners.add(stamp);
      return () => {
        managers.delete(um);
        t.listeners.delete(stamp);
      };
    },
    undo: () => step("undo"),
    redo: () => step("redo"),
    canUndo: () => [...managers].some((um) => um.undoStack.length > 0),
    canRedo: () => [...managers].some((um) => um.redoStack.length > 0),
    stopCapturing: () => stopCapturing([...managers]),
  };
}
