// Placeholder texts of empty blocks, shown only while the editor is editable.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { changedTopLevelRange, replaceInRange } from "./changedRange";
import { changesStructure } from "./structureChange";

export const FOCUS_PLACEHOLDER = "Type '/' for commands";

export function placeholderFor(content: PMNode): string | null {
  switch (content.type.name) {
    case "heading":
      return `Heading ${Number(content.attrs.level ?? 1)}`;
    case "bulletListItem":
    case "numberedListItem":
      return "List";
    case "checkListItem":
      return "To-do";
    case "toggleListItem":
      return "Toggle";
    case "quote":
      return "Quote";
    case "callout":
      return "Callout";
    default:
      return null;
  }
}

const phAttrs = (text: string, extra = "") => ({
  class: extra ? `qv-ph ${extra}` : "qv-ph",
  style: `--qv-ph: ${JSON.stringify(text)}`,
});

/** The single empty paragraph of an otherwise empty page, if that is what the page holds. */
function lonePage(doc: PMNode): number | null {
  if (doc.childCount !== 1) return null;
  const group = doc.firstChild!;
  if (group.childCount !== 1) return null;
  const container = group.firstChild!;
  if (container.childCount !== 1) return null;
  const content = container.firstChild!;
  return content.type.name === "paragraph" && content.content.size === 0 ? 2 : null;
}

/** Placeholders of the empty text blocks starting in [from, to). */
function typePlaceholdersIn(doc: PMNode, from: number, to: number): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) {
      if (pos >= from && node.content.size === 0) {
        const text = placeholderFor(node);
        if (text) decos.push(Decoration.node(pos, pos + node.nodeSize, phAttrs(text)));
      }
      return false;
    }
    return !node.isLeaf && node.type.name !== "table";
  });
  return decos;
}

function buildTypePlaceholders(doc: PMNode): DecorationSet {
  return DecorationSet.create(doc, typePlaceholdersIn(doc, 0, doc.content.size));
}

function updateTypePlaceholders(tr: Transaction, prev: DecorationSet, doc: PMNode): DecorationSet {
  if (!changesStructure(tr)) return tr.docChanged ? prev.map(tr.mapping, tr.doc) : prev;
  // Whether a block shows its type's text depends on that block alone.
  const changed = changedTopLevelRange(tr);
  if (!changed) return buildTypePlaceholders(doc);
  return replaceInRange(prev.map(tr.mapping, doc), doc, changed, typePlaceholdersIn(doc, changed.from, changed.to));
}

export interface PlaceholderOptions {
  /** The host's text for an empty page. */
  placeholder: string | null;
}

const key = new PluginKey<DecorationSet>("placeholders");

export function placeholderDecorations(state: EditorState, pagePlaceholder: string | null): DecorationSet {
  const lone = lonePage(state.doc);
  if (lone !== null && pagePlaceholder) {
    const node = state.doc.nodeAt(lone)!;
    return DecorationSet.create(state.doc, [Decoration.node(lone, lone + node.nodeSize, phAttrs(pagePlaceholder))]);
  }
  const base = key.getState(state) ?? DecorationSet.empty;
  const { $from, empty } = state.selection;
  const parent = $from.parent;
  if (!empty || parent.type.name !== "paragraph" || parent.content.size !== 0) return base;
  const pos = $from.before();
  return base.add(state.doc, [Decoration.node(pos, pos + parent.nodeSize, phAttrs(FOCUS_PLACEHOLDER, "qv-ph-focus"))]);
}

export const Placeholders = Extension.create<PlaceholderOptions>({
  name: "placeholders",
  addOptions: () => ({ placeholder: null }),
  addProseMirrorPlugins() {
    const editor = this.editor;
    const pagePlaceholder = this.options.placeholder;
    return [
      new Plugin<DecorationSet>({
        key,
        state: {
          init: (_c, state) => buildTypePlaceholders(state.doc),
          apply: (tr, prev, _old, next) => updateTypePlaceholders(tr, prev, next.doc),
        },
        props: {
          decorations: (state) => (editor.isEditable ? placeholderDecorations(state, pagePlaceholder) : null),
        },
      }),
    ];
  },
});
