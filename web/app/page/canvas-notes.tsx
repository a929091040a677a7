// The page's canvas notes listed under the body, each in its own editor.
import { createRef, forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type RefObject } from "react";
import type * as Y from "yjs";
import { BlockEditorView, type BlockEditorHandle, type HostCallbacks } from "@/editor";
import { notesShownInPage, readCanvasElements, surfaceOf, type NoteElement } from "@/canvas";

/** The notes the page shows, kept current with the canvas. */
export function usePageNotes(doc: Y.Doc | null): NoteElement[] {
  const [notes, setNotes] = useState<NoteElement[]>([]);
  useEffect(() => {
    if (!doc) return setNotes([]);
    const read = () => setNotes(notesShownInPage(readCanvasElements(doc)));
    read();
    const surface = surfaceOf(doc);
    surface.observeDeep(read);
    return () => surface.unobserveDeep(read);
  }, [doc]);
  return notes;
}

export interface CanvasNotesHandle {
  focusFirst(): void;
}

export interface CanvasNotesProps {
  doc: Y.Doc;
  notes: NoteElement[];
  pageId: string;
  editable: boolean;
  callbacks: HostCallbacks;
  /** ArrowUp at the start of the first note goes back to the body's end. */
  onLeaveUp(): void;
}

export const CanvasNotes = forwardRef<CanvasNotesHandle, CanvasNotesProps>(function CanvasNotes(
  { doc, notes, pageId, editable, callbacks, onLeaveUp },
  ref,
) {
  const editors = useMemo(() => new Map<string, RefObject<BlockEditorHandle | null>>(), []);
  const order = useRef(notes);
  order.current = notes;
  const handleOf = (id: string) => {
    let r = editors.get(id);
    if (!r) editors.set(id, (r = createRef<BlockEditorHandle>()));
    return r;
  };
  const focusNote = (i: number, where: "start" | "end") => {
    const note = order.current[i];
    const ed = note ? editors.get(note.id)?.current?.editor : null;
    if (ed && !ed.isDestroyed) ed.commands.focus(where);
  };
  useImperativeHandle(ref, () => ({ focusFirst: () => focusNote(0, "start") }));

  if (notes.length === 0) return null;
  return (
    <section aria-label="Notes" className="mt-8" data-testid="canvas-notes">
      <h2 className="mb-2 text-sm font-semibold text-muted-foreground">Notes</h2>
      {notes.map((note, i) => (
        <div
          key={note.id}
          data-canvas-note-id={note.id}
          className="mb-4 border-l-4 pl-4"
          style={{ borderColor: `var(--block-${note.color}-text)` }}
        >
          <BlockEditorView
            ref={handleOf(note.id)}
            doc={doc}
            field={note.field}
            pageKey={pageId}
            editable={editable}
            onArrowUpAtStart={() => {
              if (i === 0) onLeaveUp();
              else focusNote(i - 1, "end");
              return true;
            }}
            onArrowDownAtEnd={() => {
              if (i + 1 >= order.current.length) return false;
              focusNote(i + 1, "start");
              return true;
            }}
            {...callbacks}
          />
        </div>
      ))}
    </section>
  );
});
