// Collapsing headings and blocks with children. The collapsed ids of a page
// are remembered in local storage under "qv.collapsed." plus the page key.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { anyFromBinding } from "./binding";
import { blockIndex, type BlockEntry } from "./blockIndex";
import { changedTopLevelRange, replaceInRange } from "./changedRange";
import { changesStructure } from "./structureChange";

export const COLLAPSED_KEY_PREFIX = "qv.collapsed.";

export interface CollapseState {
  collapsed: ReadonlySet<string>;
  decorations: DecorationSet;
}

export const collapseKey = new PluginKey<CollapseState>("blockCollapse");
const TOGGLE_META = "blockCollapseToggle";

export function readCollapsed(pageKey: string | null | undefined): Set<string> {
  if (!pageKey) return new Set();
  try {
    const raw = globalThis.localStorage?.getItem(COLLAPSED_KEY_PREFIX + pageKey);
    if (!raw) return new Set();
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return new Set();
    return new Set(parsed.filter((v): v is string => typeof v === "string"));
  } catch {
    return new Set();
  }
}

export function writeCollapsed(pageKey: string | null | undefined, ids: ReadonlySet<string>): void {
  if (!pageKey) return;
  try {
    const key = COLLAPSED_KEY_PREFIX + pageKey;
    if (ids.size === 0) globalThis.localStorage?.removeItem(key);
    else globalThis.localStorage?.setItem(key, JSON.stringify([...ids]));
  } catch {
    // Storage may be full or unavailable; collapse still works for this session.
  }
}

export function collapsedIds(state: EditorState): ReadonlySet<string> {
  return collapseKey.getState(state)?.collapsed ?? new Set();
}

export const hiddenLabel = (count: number) => `${count} ${count === 1 ? "block" : "blocks"} hidden`;

/** What the collapse decorations of one block depend on. */
type DecoratedBlock = Pick<BlockEntry, "pos" | "end" | "node" | "id" | "type" | "collapsed" | "hiddenCount" | "marker">;

/** Whether a block shows a collapse toggle. */
export function canCollapse(entry: DecoratedBlock): boolean {
  return entry.type === "heading" || (entry.node.childCount > 1 && entry.marker === null);
}

const CHEVRON = "M4 6l4 4 4-4";

function toggleButton(entry: DecoratedBlock, open: boolean, onToggle: (id: string) => void): () => HTMLElement {
  return () => {
    const btn = document.createElement("span");
    btn.setAttribute("role", "button");
    btn.setAttribute("data-testid", "collapse-toggle");
    btn.setAttribute("contenteditable", "false");
    btn.setAttribute("data-qv-control", "");
    const variant =
      entry.type === "heading" ? "qv-collapse-heading" : entry.type === "toggleListItem" ? "qv-collapse-toggle" : "qv-collapse-block";
    btn.className = `qv-collapse-btn ${variant}`;
    btn.setAttribute("aria-expanded", open ? "true" : "false");
    btn.setAttribute("data-open", open ? "true" : "false");
    btn.setAttribute("aria-label", open ? "Collapse" : `Expand, ${hiddenLabel(entry.hiddenCount)}`);
    btn.innerHTML = `<svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="${CHEVRON}"/></svg>`;
    btn.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (entry.id) onToggle(entry.id);
    });
    return btn;
  };
}

function blockDecorations(entry: DecoratedBlock, hidden: boolean, onToggle: (id: string) => void, decos: Decoration[]): void {
  const hasChildren = entry.node.childCount > 1;
  const isCollapsed = entry.collapsed !== null;
  const attrs: Record<string, string> = {};
  if (entry.type === "heading" || (hasChildren && entry.type !== "toggleListItem" && entry.marker === null)) {
    attrs["data-collapsible"] = "true";
  }
  const classes: string[] = [];
  if (isCollapsed) {
    classes.push("qv-collapsed");
    attrs["data-hidden-count"] = String(entry.hiddenCount);
  }
  if (hidden) classes.push("qv-hidden");
  if (classes.length > 0) attrs.class = classes.join(" ");
  if (Object.keys(attrs).length > 0) decos.push(Decoration.node(entry.pos, entry.end, attrs));
  if (entry.collapsed === "heading") {
    const contentEnd = entry.pos + 1 + entry.node.firstChild!.nodeSize;
    decos.push(Decoration.node(entry.pos + 1, contentEnd, { "data-hidden-label": hiddenLabel(entry.hiddenCount) }));
  }
  if (entry.type === "heading" || (hasChildren && entry.marker === null)) {
    const open = !isCollapsed;
    decos.push(
      Decoration.widget(entry.pos + 1, toggleButton(entry, open, onToggle), {
        side: -1,
        ignoreSelection: true,
        key: `collapse:${entry.id ?? entry.pos}:${open ? 1 : 0}:${entry.hiddenCount}`,
        stopEvent: () => true,
      }),
    );
  }
}

function buildDecorations(doc: PMNode, collapsed: ReadonlySet<string>, onToggle: (id: string) => void): DecorationSet {
  // With nothing collapsed no block hides another: one walk, without the index.
  if (collapsed.size === 0) return DecorationSet.create(doc, openDecorationsIn(doc, 0, doc.content.size, onToggle));
  const index = blockIndex(doc, collapsed);
  const decos: Decoration[] = [];
  for (const entry of index.entries) blockDecorations(entry, index.hidden.has(entry.pos), onToggle, decos);
  return DecorationSet.create(doc, decos);
}

/** The decorations of the containers starting in [from, to), for a page where nothing is collapsed. */
function openDecorationsIn(doc: PMNode, from: number, to: number, onToggle: (id: string) => void): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    const name = node.type.name;
    if (name === "blockContainer") {
      if (pos >= from) {
        const type = node.firstChild?.type.name ?? "";
        const rawId = node.attrs.id as unknown;
        const id = typeof rawId === "string" && rawId !== "" ? rawId : null;
        const marker = type === "columnList" || type === "column" ? type : null;
        blockDecorations({ pos, end: pos + node.nodeSize, node, id, type, collapsed: null, hiddenCount: 0, marker }, false, onToggle, decos);
      }
      return true;
    }
    return name === "blockGroup" || name === "doc";
  });
  return decos;
}

/** Moves a caret that a collapse hid to the end of the content of the block hiding it. */
function rescueCaret(state: EditorState): Transaction | null {
  const collapsed = collapsedIds(state);
  if (collapsed.size === 0) return null;
  const index = blockIndex(state.doc, collapsed);
  if (index.hidden.size === 0) return null;
  const pos = state.selection.from;
  let hider: number | null = null;
  for (const p of index.hidden) {
    const e = index.byPos.get(p)!;
    if (pos > e.pos && pos < e.end) {
      hider = index.hiddenBy.get(p) ?? null;
      break;
    }
  }
  if (hider === null) return null;
  const owner = index.byPos.get(hider)!;
  const content = owner.node.firstChild!;
  const target = owner.pos + 1 + (content.isTextblock ? content.nodeSize - 1 : 0);
  const tr = state.tr.setSelection(TextSelection.near(state.doc.resolve(target), -1));
  return tr.setMeta("addToHistory", false);
}

export interface CollapseOptions {
  pageKey: string | null;
}

export function collapsePlugin(options: CollapseOptions): Plugin<CollapseState> {
  let view: EditorView | null = null;
  const onToggle = (id: string) => {
    if (view) toggleCollapsed(view, id);
  };
  return new Plugin<CollapseState>({
    key: collapseKey,
    state: {
      init: (_c, state) => {
        const collapsed = readCollapsed(options.pageKey);
        return { collapsed, decorations: buildDecorations(state.doc, collapsed, onToggle) };
      },
      apply(tr, prev, _old, next) {
        const toggle = tr.getMeta(TOGGLE_META) as string | undefined;
        let collapsed = prev.collapsed;
        if (toggle !== undefined) {
          const set = new Set(collapsed);
          if (set.has(toggle)) set.delete(toggle);
          else set.add(toggle);
          collapsed = set;
          writeCollapsed(options.pageKey, collapsed);
        }
        if (toggle === undefined && !changesStructure(tr)) {
          return tr.docChanged ? { collapsed, decorations: prev.decorations.map(tr.mapping, tr.doc) } : prev;
        }
        // With nothing collapsed a block's decorations depend on that block alone: redo the changed ones.
        const range = toggle === undefined && collapsed.size === 0 ? changedTopLevelRange(tr) : null;
        if (range) {
          const mapped = prev.decorations.map(tr.mapping, tr.doc);
          return { collapsed, decorations: replaceInRange(mapped, next.doc, range, openDecorationsIn(next.doc, range.from, range.to, onToggle)) };
        }
        return { collapsed, decorations: buildDecorations(next.doc, collapsed, onToggle) };
      },
    },
    props: {
      decorations: (state) => collapseKey.getState(state)?.decorations,
    },
    appendTransaction(transactions, _old, state) {
      if (!transactions.some((tr) => tr.getMeta(TOGGLE_META) !== undefined) && !anyFromBinding(transactions)) return null;
      return rescueCaret(state);
    },
    view(v) {
      view = v;
      return {
        destroy() {
          view = null;
        },
      };
    },
  });
}

/** Collapses or expands a block by id (view state, not undoable). */
export function toggleCollapsed(view: EditorView, id: string): void {
  view.dispatch(view.state.tr.setMeta(TOGGLE_META, id).setMeta("addToHistory", false));
}
