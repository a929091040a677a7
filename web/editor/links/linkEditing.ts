// Editing links in text: Mod-k opens the link editor for the selection (or
// the link at the caret), the edited range is marked while it is open, and
// the editor's submit sets, replaces or removes the link.
import { Extension, getMarkRange, type Editor } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { normalizeLink } from "./normalize";
import { blockIndex } from "../blockIndex";
import { normalizeWebAddress } from "../views/webAddress";
import { fetchLinkPreview } from "../views/linkPreview";

export interface LinkRequest {
  from: number;
  to: number;
  /** The current address, or null for a new link. */
  href: string | null;
  /** Set when the link is a bookmark card's address. */
  blockId?: string;
}

const pendingKey = new PluginKey<{ from: number; to: number } | null>("linkPending");

/** The range and address the link editor would edit now, or null when it cannot open. */
export function linkRequestFor(state: EditorState): LinkRequest | null {
  const sel = state.selection;
  if (!(sel instanceof TextSelection)) return null;
  const { $from, $to } = sel;
  if (!$from.parent.isTextblock || $from.parent.type.spec.code || $from.parent !== $to.parent) return null;
  const type = state.schema.marks.link;
  if (sel.empty) {
    const range = getMarkRange($from, type);
    if (!range) return null;
    const mark = $from.marks().find((m) => m.type === type) ?? state.doc.nodeAt(range.from)?.marks.find((m) => m.type === type);
    return { from: range.from, to: range.to, href: (mark?.attrs.href as string | undefined) ?? null };
  }
  let href: string | null = null;
  state.doc.nodesBetween(sel.from, sel.to, (node) => {
    const mark = node.marks.find((m) => m.type === type);
    if (mark && href === null) href = mark.attrs.href as string;
  });
  return { from: sel.from, to: sel.to, href };
}

export function openLinkEditor(editor: Editor, runtime: EditorRuntime | null): boolean {
  if (!runtime || !editor.isEditable) return false;
  const request = linkRequestFor(editor.state);
  if (!request) return false;
  editor.view.dispatch(editor.state.tr.setMeta(pendingKey, { from: request.from, to: request.to }));
  runtime.link.set(request);
  return true;
}

/** Closes the editor; with `reselect` the range is selected again and focused. */
export function closeLinkEditor(editor: Editor, runtime: EditorRuntime, reselect: boolean): void {
  const request = runtime.link.get() as LinkRequest | null;
  runtime.link.set(null);
  if (editor.isDestroyed) return;
  const tr = editor.state.tr.setMeta(pendingKey, null);
  if (reselect && request) {
    const max = tr.doc.content.size;
    tr.setSelection(TextSelection.create(tr.doc, Math.min(request.from, max), Math.min(request.to, max)));
  }
  editor.view.dispatch(tr);
  if (reselect) editor.view.focus();
}

/** Opens the link editor on a bookmark card's address. */
export function openCardLinkEditor(runtime: EditorRuntime, card: { blockId: string; from: number; to: number; url: string }): void {
  runtime.link.set({ from: card.from, to: card.to, href: card.url, blockId: card.blockId } satisfies LinkRequest);
}

/** Replaces a card's address (it must pass the bookmark rule); its preview is cleared and fetched again. */
function submitCard(editor: Editor, runtime: EditorRuntime, request: LinkRequest, value: string): boolean {
  const url = normalizeWebAddress(value);
  if (!url) return false;
  const entry = blockIndex(editor.state.doc).entries.find((e) => e.id === request.blockId);
  if (!entry || entry.type !== "bookmark") {
    runtime.link.set(null);
    return true;
  }
  const tr = editor.state.tr.setNodeMarkup(entry.pos + 1, undefined, { ...entry.node.firstChild!.attrs, url, title: null, description: null, image: null, favicon: null });
  dispatchOwnStep(editor.view, tr);
  runtime.link.set(null);
  fetchLinkPreview(runtime, editor.view, request.blockId!, url);
  editor.view.focus();
  return true;
}

/** Submits a typed value: false keeps the editor open (the value does not normalise). */
export function submitLink(editor: Editor, runtime: EditorRuntime, value: string): boolean {
  const request = runtime.link.get() as LinkRequest | null;
  if (!request) return true;
  if (request.blockId) return value.trim() === "" ? (closeLinkEditor(editor, runtime, false), true) : submitCard(editor, runtime, request, value);
  const type = editor.state.schema.marks.link;
  if (value.trim() === "") {
    if (request.href !== null) dispatchOwnStep(editor.view, editor.state.tr.removeMark(request.from, request.to, type));
    closeLinkEditor(editor, runtime, true);
    return true;
  }
  const href = normalizeLink(value);
  if (!href) return false;
  const tr = editor.state.tr.removeMark(request.from, request.to, type).addMark(request.from, request.to, type.create({ href }));
  tr.setSelection(TextSelection.create(tr.doc, request.to));
  dispatchOwnStep(editor.view, tr.setMeta(pendingKey, null));
  runtime.link.set(null);
  editor.view.focus();
  return true;
}

export function removeLink(editor: Editor, runtime: EditorRuntime | null, range: { from: number; to: number }): void {
  const tr = editor.state.tr.removeMark(range.from, range.to, editor.state.schema.marks.link).setMeta(pendingKey, null);
  dispatchOwnStep(editor.view, tr);
  runtime?.link.set(null);
  editor.view.focus();
}

export const LinkEditing = Extension.create<{ runtime: EditorRuntime | null }>({
  name: "linkEditing",
  addOptions: () => ({ runtime: null }),
  addKeyboardShortcuts() {
    return { "Mod-k": () => openLinkEditor(this.editor, this.options.runtime) };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin<{ from: number; to: number } | null>({
        key: pendingKey,
        state: {
          init: () => null,
          apply(tr, prev) {
            const meta = tr.getMeta(pendingKey) as { from: number; to: number } | null | undefined;
            if (meta !== undefined) return meta;
            return prev && tr.docChanged ? { from: tr.mapping.map(prev.from), to: tr.mapping.map(prev.to) } : prev;
          },
        },
        props: {
          decorations(state) {
            const range = pendingKey.getState(state);
            if (!range || range.from >= range.to) return null;
            return DecorationSet.create(state.doc, [Decoration.inline(range.from, range.to, { class: "qv-link-pending" })]);
          },
        },
      }),
    ];
  },
});
