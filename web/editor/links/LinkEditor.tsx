// The link editor ("Edit link") above the edited range, and the small
// toolbar above the link at the caret.
import { useEffect, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { getMarkRange } from "@tiptap/core";
import { Copy, ExternalLink, Link2Off, Pencil } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { isWebHref } from "@/content/blocks/hrefs";
import type { EditorRuntime } from "../runtime";
import { closeLinkEditor, openLinkEditor, removeLink, submitLink, type LinkRequest } from "./linkEditing";
import { linkHost, normalizeLink } from "./normalize";
import "./links.css";

function above(editor: Editor, from: number): { left: number; top: number } {
  try {
    const c = editor.view.coordsAtPos(from);
    return { left: Math.max(8, c.left), top: Math.max(56, c.top - 8) };
  } catch {
    return { left: 8, top: 56 };
  }
}

export function LinkEditor({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const request = useObservable(runtime.link) as LinkRequest | null;
  if (!request) return null;
  return <LinkEditorBody key={`${request.from}:${request.to}`} editor={editor} runtime={runtime} request={request} />;
}

function LinkEditorBody({ editor, runtime, request }: { editor: Editor; runtime: EditorRuntime; request: LinkRequest }) {
  const [value, setValue] = useState(request.href ?? "");
  const [invalid, setInvalid] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const place = above(editor, request.from);

  // Focus and select the field, trying again over a few frames while the editor lets go of the focus.
  useEffect(() => {
    let frames = 0;
    let id = 0;
    const tryFocus = () => {
      const el = field.current;
      if (!el) return;
      el.focus();
      el.select();
      if (document.activeElement !== el && ++frames < 30) id = requestAnimationFrame(tryFocus);
    };
    tryFocus();
    return () => cancelAnimationFrame(id);
  }, []);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) closeLinkEditor(editor, runtime, true);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [editor, runtime]);

  return (
    <div
      ref={box}
      role="dialog"
      aria-label="Edit link"
      data-editor-overlay=""
      data-qv-overlay=""
      className="qv-link-editor"
      style={{ left: place.left, top: place.top }}
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (!submitLink(editor, runtime, value)) setInvalid(true);
        }}
      >
        <input
          ref={field}
          className="qv-link-field"
          aria-label="Link address"
          placeholder="Paste a link"
          aria-invalid={invalid}
          value={value}
          onChange={(e) => {
            setValue(e.target.value);
            setInvalid(e.target.value.trim() !== "" && normalizeLink(e.target.value) === null);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              closeLinkEditor(editor, runtime, true);
            }
          }}
        />
      </form>
      {request.href !== null ? (
        <button type="button" className="qv-link-action" onClick={() => removeLink(editor, runtime, request)}>
          <Link2Off className="size-4" />
          Remove link
        </button>
      ) : null}
    </div>
  );
}

/** The link at a collapsed caret in text (not code), or null. */
function caretLink(editor: Editor): { from: number; to: number; href: string } | null {
  const { selection, schema } = editor.state;
  if (!selection.empty || !selection.$from.parent.isTextblock || selection.$from.parent.type.spec.code) return null;
  const type = schema.marks.link;
  const range = getMarkRange(selection.$from, type);
  if (!range) return null;
  const mark = editor.state.doc.nodeAt(range.from)?.marks.find((m) => m.type === type);
  return mark ? { ...range, href: String(mark.attrs.href) } : null;
}

export function LinkToolbar({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const [link, setLink] = useState<{ from: number; to: number; href: string } | null>(null);
  const editing = useObservable(runtime.link) !== null;
  const menus = [useObservable(runtime.slash.open), useObservable(runtime.atMenu.open), useObservable(runtime.pageMenu.open), useObservable(runtime.emoji.open)];
  const blockMenu = useObservable(runtime.blockUi) !== null;
  const assist = useObservable(runtime.aiAssist) !== null;
  const editable = useObservable(runtime.editable);

  useEffect(() => {
    const update = () => setLink(editor.isDestroyed || !editor.view.hasFocus() ? null : caretLink(editor));
    const onBlur = ({ event }: { event: FocusEvent }) => {
      if ((event.relatedTarget as Element | null)?.closest?.("[data-editor-overlay]")) return;
      setLink(null);
    };
    editor.on("selectionUpdate", update);
    editor.on("focus", update);
    editor.on("blur", onBlur);
    return () => {
      editor.off("selectionUpdate", update);
      editor.off("focus", update);
      editor.off("blur", onBlur);
    };
  }, [editor]);

  if (!link || editing || blockMenu || assist || menus.some(Boolean)) return null;
  const place = above(editor, link.from);
  const web = isWebHref(link.href);
  return (
    <div role="toolbar" aria-label="Link" data-editor-overlay="" className="qv-link-toolbar" style={{ left: place.left, top: place.top }} onMouseDown={(e) => e.preventDefault()}>
      {web ? (
        <a className="qv-link-host" href={link.href} target="_blank" rel="noopener noreferrer">
          <ExternalLink className="size-3.5" />
          {linkHost(link.href)}
        </a>
      ) : (
        <span className="qv-link-host">{linkHost(link.href)}</span>
      )}
      <button type="button" className="qv-link-action" aria-label="Copy link" onClick={() => void navigator.clipboard?.writeText(link.href).catch(() => undefined)}>
        <Copy className="size-4" />
      </button>
      {editable ? (
        <>
          <button type="button" className="qv-link-action" onClick={() => openLinkEditor(editor, runtime)}>
            <Pencil className="size-4" />
            Edit
          </button>
          <button type="button" className="qv-link-action" onClick={() => removeLink(editor, runtime, link)}>
            <Link2Off className="size-4" />
            Remove link
          </button>
        </>
      ) : null}
    </div>
  );
}
