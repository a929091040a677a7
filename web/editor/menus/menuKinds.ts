// The editor's four typed menus ("/", "@", "[[", ":") and what their choices
// insert. The surface that draws them is `EditorMenus`.
import { Extension, type Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { PluginKey, TextSelection } from "@tiptap/pm/state";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime, MenuController } from "../runtime";
import { openAiAssist } from "../ai/aiAssist";
import { insertBlockContent, type SlashItem } from "./slashItems";
import { closeTrigger, deleteTrigger, OPEN_META, triggerPlugin, type TriggerMenuProps, type TriggerSpec, type TriggerState } from "./trigger";
import type { DateSuggestion } from "./dates";

export type MenuKind = "slash" | "mention" | "pageLink" | "emoji";

export const slashKey = new PluginKey<TriggerState | null>("slashMenu");
export const mentionKey = new PluginKey<TriggerState | null>("mentionMenu");
export const pageLinkKey = new PluginKey<TriggerState | null>("pageLinkMenu");
export const emojiKey = new PluginKey<TriggerState | null>("emojiMenu");

export const MENU_KEYS: Record<MenuKind, PluginKey<TriggerState | null>> = {
  slash: slashKey,
  mention: mentionKey,
  pageLink: pageLinkKey,
  emoji: emojiKey,
};

const SPECS: Record<MenuKind, TriggerSpec> = {
  slash: { key: slashKey, trigger: "/", spaces: true, refuse: (doc, pos) => doc.resolve(pos).parent.type.name === "tableCell" || inTableCell(doc, pos) },
  mention: { key: mentionKey, trigger: "@", spaces: true },
  pageLink: { key: pageLinkKey, trigger: "[[", spaces: true },
  emoji: { key: emojiKey, trigger: ":", spaces: false },
};

function inTableCell(doc: PMNode, pos: number): boolean {
  const $pos = doc.resolve(pos);
  for (let d = $pos.depth; d > 0; d--) {
    const name = $pos.node(d).type.name;
    if (name === "tableCell" || name === "tableHeader") return true;
  }
  return false;
}

export function menuController(runtime: EditorRuntime, kind: MenuKind): MenuController<TriggerMenuProps> {
  const controllers = { slash: runtime.slash, mention: runtime.atMenu, pageLink: runtime.pageMenu, emoji: runtime.emoji };
  return controllers[kind] as MenuController<TriggerMenuProps>;
}

export function closeMenu(editor: Editor, kind: MenuKind): void {
  closeTrigger(editor.view, MENU_KEYS[kind]);
}

/** Deletes the "/" and its query, then applies the item, as one undo step. */
export function chooseSlashItem(editor: Editor, item: SlashItem, runtime: EditorRuntime | null): void {
  const view = editor.view;
  const tr = deleteTrigger(view.state, slashKey);
  if (!tr) return;
  if (!item.frame && item.id !== "ai") runtime?.recordBlock(item.id);
  const action = item.action;
  if (!action) {
    item.apply?.(tr, view.state);
    dispatchOwnStep(view, tr.scrollIntoView());
    return;
  }
  if (action.kind === "ai") {
    view.dispatch(tr);
    if (runtime) openAiAssist(editor, runtime);
    return;
  }
  if (action.kind === "pageLink") {
    // Typing "[[" opens the page-link menu in block or database mode.
    const at = tr.selection.from;
    tr.insertText("[[", at).setMeta(OPEN_META, { key: pageLinkKey, from: at });
    runtime?.pageMode.set(action.mode);
    view.dispatch(tr);
    return;
  }
  view.dispatch(tr);
  const create = runtime?.callbacks().databases?.create;
  if (!create) return;
  void Promise.resolve()
    .then(() => create(action.create))
    .then((id) => {
      if (!id || editor.isDestroyed) return;
      const schema = editor.state.schema;
      const node = action.create === "page" ? schema.nodes.pageLink.create({ pageId: id }) : schema.nodes.database.create({ databaseId: id });
      insertObject(editor, node);
    })
    .catch(() => undefined);
}

/** Inserts an object block at the caret as a menu does: in place of an empty block, an empty paragraph after it. */
export function insertObject(editor: Editor, node: PMNode): void {
  const tr = editor.state.tr;
  const at = insertBlockContent(tr, node);
  if (at === null) return;
  const after = tr.doc.nodeAt(at)!;
  tr.setSelection(TextSelection.near(tr.doc.resolve(at + after.nodeSize + 1)));
  dispatchOwnStep(editor.view, tr.scrollIntoView());
}

export type MentionChoice =
  | { kind: "date"; date: DateSuggestion }
  | { kind: "page"; id: string }
  | { kind: "database"; id: string }
  | { kind: "create"; title: string };

function insertInline(editor: Editor, kind: MenuKind, node: PMNode): void {
  const tr = deleteTrigger(editor.state, MENU_KEYS[kind]);
  if (!tr) return;
  const at = tr.selection.from;
  tr.replaceWith(at, at, [node, editor.state.schema.text(" ")]);
  tr.setSelection(TextSelection.create(tr.doc, at + node.nodeSize + 1));
  dispatchOwnStep(editor.view, tr.scrollIntoView());
}

function insertPage(editor: Editor, kind: MenuKind, pageId: string, block: boolean): void {
  const schema = editor.state.schema;
  if (!block) return insertInline(editor, kind, schema.nodes.pageMention.create({ pageId }));
  const tr = deleteTrigger(editor.state, MENU_KEYS[kind]) ?? editor.state.tr;
  const at = insertBlockContent(tr, schema.nodes.pageLink.create({ pageId }));
  if (at === null) return;
  tr.setSelection(TextSelection.near(tr.doc.resolve(at + tr.doc.nodeAt(at)!.nodeSize + 1)));
  dispatchOwnStep(editor.view, tr.scrollIntoView());
}

interface PagesHost {
  createPage?(options?: { title?: string }): string | null | Promise<string | null>;
}

/** What choosing a row of the "@" or "[[" menu does. */
export function chooseMention(editor: Editor, kind: "mention" | "pageLink", choice: MentionChoice, runtime: EditorRuntime | null): void {
  const mode = kind === "pageLink" ? (runtime?.pageMode.get() ?? "inline") : "inline";
  const schema = editor.state.schema;
  if (choice.kind === "date") return insertInline(editor, kind, schema.nodes.dateMention.create({ date: choice.date.date }));
  if (choice.kind === "page") return insertPage(editor, kind, choice.id, mode === "block");
  if (choice.kind === "database") {
    const tr = deleteTrigger(editor.state, MENU_KEYS[kind]);
    if (tr) editor.view.dispatch(tr);
    insertObject(editor, schema.nodes.database.create({ databaseId: choice.id }));
    return;
  }
  const pages = runtime?.callbacks().pages as PagesHost | undefined;
  const tr = deleteTrigger(editor.state, MENU_KEYS[kind]);
  if (tr) editor.view.dispatch(tr);
  if (!pages?.createPage) return;
  void Promise.resolve()
    .then(() => pages.createPage!({ title: choice.title }))
    .then((id) => {
      if (!id || editor.isDestroyed) return;
      if (mode === "block") insertPage(editor, kind, id, true);
      else {
        const node = schema.nodes.pageMention.create({ pageId: id });
        const at = editor.state.selection.from;
        const t = editor.state.tr.replaceWith(at, at, [node, schema.text(" ")]);
        t.setSelection(TextSelection.create(t.doc, at + node.nodeSize + 1));
        dispatchOwnStep(editor.view, t.scrollIntoView());
      }
    })
    .catch(() => undefined);
}

/** Replaces ":" and the query with the emoji. */
export function chooseEmoji(editor: Editor, emoji: string): void {
  const tr = deleteTrigger(editor.state, emojiKey);
  if (!tr) return;
  tr.insertText(emoji, tr.selection.from);
  dispatchOwnStep(editor.view, tr.scrollIntoView());
}

/** The four menus' triggers. */
export const EditorMenuTriggers = Extension.create<{ runtime: EditorRuntime | null }>({
  name: "editorMenus",
  priority: 1000,
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins() {
    const runtime = this.options.runtime;
    const kinds: MenuKind[] = ["slash", "mention", "pageLink", "emoji"];
    return kinds.map((kind) =>
      triggerPlugin(SPECS[kind], runtime ? menuController(runtime, kind) : null, {
        // The page-link mode lasts until its menu closes.
        onClose: kind === "pageLink" && runtime ? () => runtime.pageMode.set("inline") : undefined,
      }),
    );
  },
});

