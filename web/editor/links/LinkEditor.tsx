// The link editor ("Edit link") above the edited range, and the small
// toolbar above the link at the caret.
import { useEffect, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { getMarkRange } from "@tiptap/core";
import { Copy, ExternalLink, Link2Off, MoreHorizontal, Pencil } from "lucide-react";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import type { ResolvedPos } from "@tiptap/pm/model";
import { blockIndex, type BlockEntry } from "../blockIndex";
import { currentRoots } from "../blockSelection";
import { dispatchOwnStep } from "../ownStep";
import { blockAround, makeContainer } from "../structure/tree";
import { normalizeWebAddress } from "../views/webAddress";
import { fetchLinkPreview } from "../views/linkPreview";
import { useObservable } from "@/app/kit/observable";
import { isWebHref } from "@/content/blocks/hrefs";
import type { EditorRuntime } from "../runtime";
import { closeLinkEditor, openCardLinkEditor, openLinkEditor, removeLink, submitLink, type LinkRequest } from "./linkEditing";
import { linkHost, normalizeLink } from "./normalize";
import { hasFinePointer, LinkHover } from "./linkHover";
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
type LinkRange = { from: number; to: number; href: string };

/** The link under a hovered element (not inside bookmark cards nor code). */
function hoveredLink(editor: Editor, target: Element): LinkRange | null {
  const anchor = target.closest("a[href]");
  if (!anchor || !editor.view.dom.contains(anchor) || anchor.closest(".qv-bookmark-card")) return null;
  try {
    return linkAt(editor, editor.state.doc.resolve(editor.view.posAtDOM(anchor, 0)));
  } catch {
    return null;
  }
}

function caretLink(editor: Editor): LinkRange | null {
  return editor.state.selection.empty ? linkAt(editor, editor.state.selection.$from) : null;
}

/** The whole link around a position in a text block other than code. */
function linkAt(editor: Editor, $pos: ResolvedPos): LinkRange | null {
  if (!$pos.parent.isTextblock || $pos.parent.type.spec.code) return null;
  const type = editor.schema.marks.link;
  const range = getMarkRange($pos, type);
  if (!range) return null;
  const mark = editor.state.doc.nodeAt(range.from)?.marks.find((m) => m.type === type);
  return mark ? { ...range, href: String(mark.attrs.href) } : null;
}

interface CardTarget {
  blockId: string;
  pos: number;
  from: number;
  to: number;
  url: string;
  title: string;
}

/** A bookmark card that is node-selected or the only block of a block selection. */
function selectedCard(editor: Editor): CardTarget | null {
  const { state } = editor;
  const sel = state.selection;
  let entry: BlockEntry | null = null;
  if (sel instanceof NodeSelection && sel.node.type.name === "bookmark") {
    entry = blockIndex(state.doc).entries.find((e) => e.pos === sel.from - 1) ?? null;
  } else {
    const roots = currentRoots(state);
    if (roots.length === 1 && roots[0].type === "bookmark") entry = roots[0];
  }
  const content = entry?.node.firstChild;
  if (!entry?.id || !content) return null;
  return { blockId: entry.id, pos: entry.pos, from: entry.pos + 1, to: entry.pos + 1 + content.nodeSize, url: String(content.attrs.url ?? ""), title: String(content.attrs.title ?? "") };
}

/** Inline view of a card: a paragraph whose text (the title, else the address) links to the address. */
export function cardToInline(editor: Editor, card: CardTarget): void {
  const schema = editor.state.schema;
  const paragraph = schema.nodes.paragraph.create(null, schema.text(card.title || card.url, [schema.marks.link.create({ href: card.url })]));
  dispatchOwnStep(editor.view, editor.state.tr.replaceWith(card.from, card.to, paragraph));
}

/** Card view of an inline link: the paragraph becomes a bookmark when the link covers it, else a new one follows the block. */
export function linkToCard(editor: Editor, runtime: EditorRuntime, link: { from: number; to: number; href: string }): void {
  const url = normalizeWebAddress(link.href);
  if (!url) return;
  const { state } = editor;
  const $from = state.doc.resolve(link.from);
  const parent = $from.parent;
  const block = blockAround($from);
  if (!block) return;
  const bookmark = state.schema.nodes.bookmark.create({ url });
  const tr = state.tr;
  let id = block.container.attrs.id as string;
  const whole = parent.type.name === "paragraph" && link.from === $from.start() && link.to === $from.end();
  if (whole) tr.replaceWith(block.contentPos, block.contentPos + parent.nodeSize, bookmark);
  else {
    const container = makeContainer(state.schema, bookmark);
    id = container.attrs.id as string;
    tr.insert(block.end, container);
  }
  dispatchOwnStep(editor.view, tr);
  fetchLinkPreview(runtime, editor.view, id, url);
}

export function LinkToolbar({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const [link, setLink] = useState<{ from: number; to: number; href: string } | null>(null);
  const [card, setCard] = useState<CardTarget | null>(null);
  const editing = useObservable(runtime.link) !== null;
  const menus = [useObservable(runtime.slash.open), useObservable(runtime.atMenu.open), useObservable(runtime.pageMenu.open), useObservable(runtime.emoji.open)];
  const blockMenu = useObservable(runtime.blockUi) !== null;
  const assist = useObservable(runtime.aiAssist) !== null;
  const editable = useObservable(runtime.editable);
  const [hovered, setHovered] = useState<LinkRange | null>(null);
  const hover = useRef<LinkHover<LinkRange> | null>(null);

  useEffect(() => {
    if (!hasFinePointer()) return;
    const h = new LinkHover<LinkRange>(setHovered, (a, b) => a.from === b.from && a.to === b.to && a.href === b.href);
    hover.current = h;
    const dom = editor.view.dom;
    const onOver = (event: MouseEvent) => {
      const found = event.target instanceof Element ? hoveredLink(editor, event.target) : null;
      if (found) h.enterLink(found);
      else h.leaveLink();
    };
    const onLeave = () => h.leaveLink();
    const onChange = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (transaction.docChanged) h.reset();
    };
    dom.addEventListener("mouseover", onOver);
    dom.addEventListener("mouseleave", onLeave);
    editor.on("transaction", onChange);
    return () => {
      dom.removeEventListener("mouseover", onOver);
      dom.removeEventListener("mouseleave", onLeave);
      editor.off("transaction", onChange);
      h.dispose();
      hover.current = null;
    };
  }, [editor]);

  useEffect(() => {
    const update = () => {
      if (editor.isDestroyed) return;
      const found = selectedCard(editor);
      setCard(found);
      setLink(found || !editor.view.hasFocus() ? null : caretLink(editor));
    };
    const onBlur = ({ event }: { event: FocusEvent }) => {
      if ((event.relatedTarget as Element | null)?.closest?.("[data-editor-overlay]")) return;
      setLink(null);
    };
    editor.on("transaction", update);
    editor.on("focus", update);
    editor.on("blur", onBlur);
    return () => {
      editor.off("transaction", update);
      editor.off("focus", update);
      editor.off("blur", onBlur);
    };
  }, [editor]);

  // The caret's link wins over the hovered one; a card over both.
  const inline = card ? null : (link ?? hovered);
  if ((!inline && !card) || editing || blockMenu || assist || menus.some(Boolean)) return null;
  const href = card ? card.url : inline!.href;
  const place = card ? cardPlace(editor, card) : above(editor, inline!.from);
  const web = isWebHref(href);
  const canCard = !!inline && normalizeWebAddress(inline.href) !== null;
  const openInlineLinkEditor = (range: LinkRange) => {
    // A hovered link is selected first, so the editor edits that range.
    if (range !== link) editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, range.from, range.to)));
    hover.current?.reset();
    openLinkEditor(editor, runtime);
  };
  return (
    <div
      role="toolbar"
      aria-label="Link"
      data-editor-overlay=""
      className="qv-link-toolbar"
      style={{ left: place.left, top: place.top }}
      onMouseDown={(e) => e.preventDefault()}
      onMouseEnter={() => hover.current?.enterToolbar()}
      onMouseLeave={() => hover.current?.leaveToolbar()}
    >
      {web ? (
        <a className="qv-link-host" href={href} target="_blank" rel="noopener noreferrer">
          <ExternalLink className="size-3.5" />
          {linkHost(href)}
        </a>
      ) : (
        <span className="qv-link-host">{linkHost(href)}</span>
      )}
      <button type="button" className="qv-link-action" aria-label="Copy link" onClick={() => void navigator.clipboard?.writeText(href).catch(() => undefined)}>
        <Copy className="size-4" />
      </button>
      {editable && card ? (
        <>
          <button type="button" className="qv-link-action" onClick={() => openCardLinkEditor(runtime, card)}>
            <Pencil className="size-4" />
            Edit link
          </button>
          <span role="group" aria-label="View" className="qv-link-view">
            <button type="button" className="qv-link-action" aria-pressed={false} onClick={() => cardToInline(editor, card)}>
              Inline view
            </button>
            <button type="button" className="qv-link-action" aria-pressed={true}>
              Card view
            </button>
          </span>
          {runtime.callbacks().linkPreview ? (
            <button type="button" className="qv-link-action" onClick={() => void fetchLinkPreview(runtime, editor.view, card.blockId, card.url)}>
              Refresh preview
            </button>
          ) : null}
          <button
            type="button"
            className="qv-link-action"
            aria-label="More"
            onClick={() => runtime.blockUi.set({ blockIds: [card.blockId], anchor: () => (editor.view.nodeDOM(card.pos) as HTMLElement | null)?.getBoundingClientRect() ?? null })}
          >
            <MoreHorizontal className="size-4" />
          </button>
        </>
      ) : null}
      {editable && inline ? (
        <>
          <button type="button" className="qv-link-action" onClick={() => openInlineLinkEditor(inline!)}>
            <Pencil className="size-4" />
            Edit
          </button>
          <span role="group" aria-label="View" className="qv-link-view">
            <button type="button" className="qv-link-action" aria-pressed={true}>
              Inline view
            </button>
            {canCard ? (
              <button type="button" className="qv-link-action" aria-pressed={false} onClick={() => linkToCard(editor, runtime, inline!)}>
                Card view
              </button>
            ) : null}
          </span>
          <button type="button" className="qv-link-action" onClick={() => removeLink(editor, runtime, inline!)}>
            <Link2Off className="size-4" />
            Remove link
          </button>
        </>
      ) : null}
    </div>
  );
}

function cardPlace(editor: Editor, card: CardTarget): { left: number; top: number } {
  const r = (editor.view.nodeDOM(card.pos) as HTMLElement | null)?.getBoundingClientRect();
  return r ? { left: Math.max(8, r.left), top: Math.max(56, r.top - 8) } : above(editor, card.from);
}
