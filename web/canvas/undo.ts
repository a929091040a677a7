// The undo scope of a canvas view: the surface, the page body and every note's blocks.
import * as Y from "yjs";
import { CANVAS, CANVAS_TEXT } from "@/content/origins";
import { surfaceOf } from "./parse";
import { NOTE_FIELD_PREFIX, PAGE_NOTE_FIELD } from "./types";

export const CANVAS_UNDO_MERGE_MS = 500;

export interface CanvasUndoManager {
  readonly manager: Y.UndoManager;
  undo(): boolean;
  redo(): boolean;
  /** Ends the current step. */
  cut(): void;
  /** While held, every change joins one step; the release ends it. */
  hold(): () => void;
  canUndo(): boolean;
  canRedo(): boolean;
  destroy(): void;
}

/** The note fields among the surface's entries of these ids (every entry when none are given). */
function noteFields(surface: Y.Map<unknown>, ids?: Iterable<string>): string[] {
  const out: string[] = [];
  const take = (entry: unknown) => {
    if (!(entry instanceof Y.Map)) return;
    const field = entry.get("field");
    if (entry.get("type") === "note" && typeof field === "string" && field.startsWith(NOTE_FIELD_PREFIX)) out.push(field);
  };
  if (ids) for (const id of ids) take(surface.get(id));
  else surface.forEach(take);
  return out;
}

/** Tracks only the canvas's own origins, so measured sizes and remote changes are never undone. */
export function createCanvasUndoManager(doc: Y.Doc): CanvasUndoManager {
  const steps = createCanvasUndoManagerInSteps(doc);
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/**
 * `createCanvasUndoManager` yielding after every `every` notes taken into the scope, so a big board's
 * scope can be built across several frames. Notes added meanwhile join the scope as they come.
 */
export function* createCanvasUndoManagerInSteps(doc: Y.Doc, every = Number.POSITIVE_INFINITY): Generator<void, CanvasUndoManager, void> {
  const surface = surfaceOf(doc);
  const manager = new Y.UndoManager([surface, doc.getXmlFragment(PAGE_NOTE_FIELD)], {
    trackedOrigins: new Set<unknown>([CANVAS, CANVAS_TEXT]),
    captureTimeout: CANVAS_UNDO_MERGE_MS,
  });
  const scoped = new Set<string>();
  // The scope grows in one call per change: each call copies the whole scope, so one call per note
  // would cost the square of the notes on a big board.
  const addFields = (fields: string[]) => {
    const fresh: Y.XmlFragment[] = [];
    for (const field of fields) {
      if (scoped.has(field)) continue;
      scoped.add(field);
      fresh.push(doc.getXmlFragment(field));
    }
    if (fresh.length > 0) manager.addToScope(fresh);
  };
  // Only the entries a change added or replaced can bring a new note.
  const addNotes = (e: Y.YMapEvent<unknown>) => addFields(noteFields(surface, e.keysChanged));
  surface.observe(addNotes);
  let built = false;
  try {
    const ids = [...surface.keys()];
    for (let i = 0; i < ids.length; i += every) {
      addFields(noteFields(surface, ids.slice(i, i + every)));
      if (i + every < ids.length) yield;
    }
    built = true;
  } finally {
    // Closed before it was built (the view went away): nothing stays attached to the document.
    if (!built) {
      surface.unobserve(addNotes);
      manager.destroy();
    }
  }
  let holds = 0;
  return {
    manager,
    undo: () => {
      manager.stopCapturing();
      const done = manager.undo() !== null;
      manager.stopCapturing();
      return done;
    },
    redo: () => {
      manager.stopCapturing();
      const done = manager.redo() !== null;
      manager.stopCapturing();
      return done;
    },
    cut: () => manager.stopCapturing(),
    hold: () => {
      manager.stopCapturing();
      holds++;
      manager.captureTimeout = Number.POSITIVE_INFINITY;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        if (--holds === 0) manager.captureTimeout = CANVAS_UNDO_MERGE_MS;
        manager.stopCapturing();
      };
    },
    canUndo: () => manager.canUndo(),
    canRedo: () => manager.canRedo(),
    destroy: () => {
      surface.unobserve(addNotes);
      manager.destroy();
    },
  };
}
