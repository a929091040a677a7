// A live note that is not being edited, drawn read-only through the schema's own rendering of its
// blocks instead of a block editor. Building an editor (extensions, schema, plugins, binding, menus)
// costs 15–25 ms a note and a board grants up to 40 of them while it mounts; this view costs a fraction
// of a millisecond and follows the fragment. Notes holding blocks that the editor draws with views of
// their own (pictures, files, code, to-dos, toggles, mentions, equations, embeds, callouts, columns,
// tables) keep the editor, and so does a note while it is edited.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type * as Y from "yjs";
import type { Node as PMNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { EditorView, type DecorationSet } from "@tiptap/pm/view";
import { pageSchema } from "@/content/blocks";
import { listNumberDecorations, readFragmentNode } from "@/editor";

/** Node types drawn the same by the schema as by the editor. */
const PLAIN_TYPES: ReadonlySet<string> = new Set([
  "doc",
  "blockGroup",
  "blockContainer",
  "paragraph",
  "heading",
  "bulletListItem",
  "numberedListItem",
  "quote",
  "divider",
  "text",
  "hardBreak",
]);

/** The fragment's document when every node in it is drawn the same without the editor; else null. */
export function staticNoteDoc(fragment: Y.XmlFragment): PMNode | null {
  const schema = pageSchema();
  // An empty note shows the one empty paragraph the editor fills it with.
  const doc = fragment.length === 0 ? schema.topNodeType.createAndFill() : readFragmentNode(fragment, schema);
  if (!doc) return null;
  let plain = true;
  doc.descendants((node) => {
    if (!PLAIN_TYPES.has(node.type.name)) plain = false;
    return plain;
  });
  return plain ? doc : null;
}

const cache = new WeakMap<Y.XmlFragment, { doc: PMNode | null }>();

function cachedDoc(fragment: Y.XmlFragment): PMNode | null {
  let entry = cache.get(fragment);
  if (!entry) cache.set(fragment, (entry = { doc: staticNoteDoc(fragment) }));
  return entry.doc;
}

/**
 * The note's static document (null: the note needs its editor, or `enabled` is off), taken during the
 * render so that a note never builds an editor it does not need; read again whenever the fragment changes.
 */
export function useStaticNoteDoc(fragment: Y.XmlFragment, enabled: boolean): PMNode | null {
  const [, setVersion] = useState(0);
  useEffect(() => {
    if (!enabled) return;
    const reread = () => {
      cache.delete(fragment);
      setVersion((v) => v + 1);
    };
    fragment.observeDeep(reread);
    // A change between the render and this subscription.
    const shown = cache.get(fragment)?.doc ?? null;
    const now = staticNoteDoc(fragment);
    if (!(shown === now || (shown && now && shown.eq(now)))) reread();
    return () => fragment.unobserveDeep(reread);
  }, [fragment, enabled]);
  return enabled ? cachedDoc(fragment) : null;
}

const numbers = new WeakMap<PMNode, DecorationSet>();
function numbersOf(doc: PMNode): DecorationSet {
  let set = numbers.get(doc);
  if (!set) numbers.set(doc, (set = listNumberDecorations(doc)));
  return set;
}

const stateOf = (doc: PMNode) => EditorState.create({ doc, schema: pageSchema() });

/** A read-only view of the document in the element, with the editor's classes and list numbers. */
export function mountStaticNote(element: HTMLElement, doc: PMNode): EditorView {
  return new EditorView(element, {
    state: stateOf(doc),
    editable: () => false,
    decorations: (state) => numbersOf(state.doc),
    attributes: { class: "qv-editor", "aria-label": "Note content", "aria-readonly": "true", "data-note-static": "" },
  });
}

/** The note's blocks in a static view, given each new document of the note. */
export function StaticNote({ doc }: { doc: PMNode }) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  useLayoutEffect(() => {
    const element = host.current;
    if (!element) return;
    const v = mountStaticNote(element, doc);
    view.current = v;
    return () => {
      v.destroy();
      view.current = null;
    };
    // One view per mount; later documents are given to it below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useLayoutEffect(() => {
    const v = view.current;
    if (v && v.state.doc !== doc) v.updateState(stateOf(doc));
  }, [doc]);
  return (
    <div className="qv-editor-root">
      <div ref={host} className="qv-editor-host" />
    </div>
  );
}
