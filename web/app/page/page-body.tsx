// The page body: the block editor on the page document's "content" field.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type * as Y from "yjs";
import { BlockEditorView, pageUsableEarly, type BlockEditorHandle, type HostCallbacks } from "@/editor";
import { pageDocName } from "@/content/names";
import type { EditorPresence } from "@/editor/hostCallbacks";
import { seedEmptyPage } from "@/content/blocks";
import { REMOTE_SYNC, REMOTE_TAB, SEALED, STORAGE } from "@/content/origins";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { showReadOnlyNotice } from "@/app/shell/read-only";
import { CanvasNotes, usePageNotes, type CanvasNotesHandle } from "@/app/page/canvas-notes";
import { withFrameList } from "@/app/page/canvas-frames-host";
import { AgentActivityOverlay } from "@/ai/activity/page-overlay";
import { reloadAfterSaving } from "@/app/lifecycle-hooks";

export interface PageBodyProps {
  pageId: string;
  /** Other clients on this page: their carets in the editor. */
  presence?: EditorPresence | null;
  /** The editor accepts changes. */
  editable: boolean;
  /** The workspace is read-only: typing is refused with the notice. */
  workspaceReadOnly: boolean;
  isDatabaseRow: boolean;
  placeholder?: string;
  callbacks: HostCallbacks;
  /** Called once with the first change that does not come from synchronisation. */
  onFirstLocalChange?: () => void;
  onArrowUpAtStart?: () => boolean | void;
  /** Told when the document is open (or null again). */
  onDoc?: (doc: Y.Doc | null) => void;
}

export interface PageBodyHandle {
  focusStart(): void;
  focusEnd(): void;
}

const SYNC_ORIGINS = new Set<unknown>([REMOTE_SYNC, REMOTE_TAB, STORAGE, SEALED]);

/**
 * The page document through the document manager while the view shows it;
 * null until open or when it can't be. With `early`, a long page comes as
 * soon as its editor can start on its first screenful, while the rest of it
 * is still coming in.
 */
export function usePageDoc(pageId: string, early = false): Y.Doc | null {
  const { docs } = useWorkspace();
  const [doc, setDoc] = useState<Y.Doc | null>(null);
  useEffect(() => {
    let live = true;
    let release = () => {};
    const opened = early ? docs.openEarly(pageDocName(docs.workspaceId, pageId), "content", pageUsableEarly("content")) : docs.openPage(pageId);
    opened.then(
      (handle) => {
        if (!live) return handle.release();
        release = () => handle.release();
        setDoc(handle.doc);
      },
      () => live && setDoc(null),
    );
    return () => {
      live = false;
      release();
      setDoc(null);
    };
  }, [docs, pageId, early]);
  return doc;
}

function isTypingKey(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  return e.key.length === 1 || e.key === "Enter" || e.key === "Backspace" || e.key === "Delete";
}

function UnsupportedFallback() {
  return (
    <div className="rounded-lg border border-border p-4 text-sm">
      <p className="font-medium">This page needs a newer Norvane</p>
      <p className="mt-1 text-muted-foreground">It contains content this version can't show. Nothing was changed.</p>
      <Button className="mt-3" size="sm" variant="secondary" onClick={() => void reloadAfterSaving()}>
        Reload
      </Button>
    </div>
  );
}

export const PageBody = forwardRef<PageBodyHandle, PageBodyProps>(function PageBody(props, ref) {
  const { pageId, editable, workspaceReadOnly, isDatabaseRow, placeholder, onFirstLocalChange, onArrowUpAtStart, onDoc } = props;
  // A database row's body is read by the row's other views too: it comes whole.
  const doc = usePageDoc(pageId, !isDatabaseRow);
  // The "/" menu offers the frames of this page's canvas.
  const callbacks = useMemo(() => withFrameList(props.callbacks, doc), [props.callbacks, doc]);
  const editor = useRef<BlockEditorHandle>(null);
  const notesRef = useRef<CanvasNotesHandle>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const notes = usePageNotes(doc);
  const firstChange = useRef(onFirstLocalChange);
  firstChange.current = onFirstLocalChange;

  useEffect(() => onDoc?.(doc), [doc, onDoc]);

  // A database row's body exists as soon as the row is shown.
  useEffect(() => {
    if (doc && isDatabaseRow && editable) seedEmptyPage(doc);
  }, [doc, isDatabaseRow, editable]);

  // The first change of a not yet written page (journal days) that is not synchronisation.
  useEffect(() => {
    if (!doc || !onFirstLocalChange) return;
    let done = false;
    const onUpdate = (_u: Uint8Array, origin: unknown) => {
      if (done || SYNC_ORIGINS.has(origin)) return;
      done = true;
      doc.off("update", onUpdate);
      firstChange.current?.();
    };
    doc.on("update", onUpdate);
    return () => doc.off("update", onUpdate);
  }, [doc, onFirstLocalChange]);

  useImperativeHandle(ref, () => ({
    focusStart() {
      const ed = editor.current?.editor;
      if (ed && !ed.isDestroyed) ed.commands.focus("start");
    },
    focusEnd() {
      editor.current?.focusEnd();
    },
  }));

  // A press on the empty area of the body itself puts the caret at the end.
  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.target !== e.currentTarget || !editable) return;
    e.preventDefault();
    editor.current?.focusEnd();
  };
  const onKeyDownCapture = (e: KeyboardEvent<HTMLDivElement>) => {
    if (workspaceReadOnly && isTypingKey(e)) {
      e.preventDefault();
      showReadOnlyNotice();
    }
  };

  return (
    <div
      ref={bodyRef}
      className={notes.length ? "relative pb-6" : "relative min-h-[40vh] pb-6"}
      data-testid="page-body"
      onMouseDown={onMouseDown}
      onKeyDownCapture={onKeyDownCapture}
    >
      <AgentActivityOverlay pageId={pageId} root={bodyRef} />
      {doc ? (
        <BlockEditorView
          ref={editor}
          presence={props.presence ?? null}
          doc={doc}
          field="content"
          pageKey={pageId}
          editable={editable}
          placeholder={placeholder ?? null}
          progressiveMount={{ hostPageId: pageId }}
          onArrowUpAtStart={onArrowUpAtStart}
          onArrowDownAtEnd={() => {
            if (notes.length === 0) return false;
            notesRef.current?.focusFirst();
            return true;
          }}
          unsupportedFallback={<UnsupportedFallback />}
          {...callbacks}
        />
      ) : null}
      {doc ? (
        <CanvasNotes
          ref={notesRef}
          doc={doc}
          notes={notes}
          pageId={pageId}
          editable={editable}
          callbacks={callbacks}
          onLeaveUp={() => editor.current?.focusEnd()}
        />
      ) : null}
    </div>
  );
});
