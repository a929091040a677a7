// The range an open assist popover works on. It follows every change of the
// document while open, the editor's own and remote ones, so applying a result
// never writes over text the user did not select.
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { absolutePositionToRelativePosition, relativePositionToAbsolutePosition, ySyncPluginKey } from "@tiptap/y-tiptap";
import type * as Y from "yjs";
import { isBindingTransaction } from "../binding";

export interface AssistRange {
  from: number;
  to: number;
}

interface TrackedRange extends AssistRange {
  /** The ends in the shared document: the binding rebuilds changed blocks, so its steps do not map positions. */
  rel?: { from: Y.RelativePosition; to: Y.RelativePosition };
}

interface SyncState {
  doc: Y.Doc;
  type: Y.XmlFragment;
  binding: { mapping: Parameters<typeof absolutePositionToRelativePosition>[2] };
}

function syncOf(state: EditorState): SyncState | null {
  const sync = ySyncPluginKey.getState(state) as SyncState | undefined;
  return sync?.binding ? sync : null;
}

function relativeOf(state: EditorState, range: AssistRange): TrackedRange["rel"] {
  const sync = syncOf(state);
  if (!sync) return undefined;
  try {
    return {
      from: absolutePositionToRelativePosition(range.from, sync.type, sync.binding.mapping),
      to: absolutePositionToRelativePosition(range.to, sync.type, sync.binding.mapping),
    };
  } catch {
    return undefined;
  }
}

export const assistRangeKey = new PluginKey<TrackedRange | null>("aiAssistRange");
const META = "aiAssistRangeSet";

export function setAssistRange(tr: Transaction, range: AssistRange | null): Transaction {
  return tr.setMeta(META, range);
}

export function getAssistRange(state: EditorState): AssistRange | null {
  const r = assistRangeKey.getState(state);
  return r ? { from: r.from, to: r.to } : null;
}

export function assistRangePlugin(): Plugin<TrackedRange | null> {
  return new Plugin<TrackedRange | null>({
    key: assistRangeKey,
    state: {
      init: () => null,
      apply(tr, value, oldState) {
        const meta = tr.getMeta(META) as AssistRange | null | undefined;
        if (meta !== undefined) return meta ? { ...meta, rel: relativeOf(oldState, meta) } : null;
        if (!value || !tr.docChanged) return value;
        const sync = value.rel && isBindingTransaction(tr) ? syncOf(oldState) : null;
        if (sync && value.rel) {
          const from = relativePositionToAbsolutePosition(sync.doc, sync.type, value.rel.from, sync.binding.mapping);
          const to = relativePositionToAbsolutePosition(sync.doc, sync.type, value.rel.to, sync.binding.mapping);
          if (from !== null && to !== null) return { from, to: Math.max(from, to), rel: value.rel };
        }
        // The start sticks to the text after it and the end to the text before it,
        // so typing at either edge stays outside the range.
        const from = tr.mapping.map(value.from, 1);
        const to = Math.max(from, tr.mapping.map(value.to, -1));
        return { from, to, rel: value.rel };
      },
    },
    props: {
      decorations(state) {
        const range = assistRangeKey.getState(state);
        if (!range || range.from === range.to) return null;
        return DecorationSet.create(state.doc, [Decoration.inline(range.from, range.to, { class: "qv-link-pending" })]);
      },
    },
  });
}
