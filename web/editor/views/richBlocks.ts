// The editor's node views for blocks and inline nodes that are not plain
// text, registered as one extension. Plain paragraphs, headings and lists
// keep the schema's own rendering, so typing in them pays nothing for these.
import { Extension } from "@tiptap/core";
import "./views.css";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView, NodeViewConstructor } from "@tiptap/pm/view";
import type { EditorRuntime } from "../runtime";
import type { ViewContext } from "./atomView";
import { CheckItemView } from "./checkbox";
import { EmbeddedView } from "./embedded";
import { EquationView, FRESH_BLOCK, freshBlockKey } from "./equation";
import { DateMentionView, PageRefView } from "./mentions";
import { PortalBlockView } from "./blockView";
import { ImageBlock } from "./ImageBlock";
import { AttachmentBlock } from "./AttachmentBlock";
import { BookmarkBlock } from "./BookmarkBlock";
import { CalloutView } from "./callout";
import { CodeBlockView } from "../code/codeView";

export interface RichBlocksOptions {
  runtime: EditorRuntime | null;
}

type ViewMaker = (node: PMNode, ctx: ViewContext) => import("@tiptap/pm/view").NodeView;

/** The node views by node type; other features add theirs here. */
export const NODE_VIEWS: Record<string, ViewMaker> = {
  checkListItem: (node, ctx) => new CheckItemView(node, ctx),
  pageMention: (node, ctx) => new PageRefView(node, ctx),
  pageLink: (node, ctx) => new PageRefView(node, ctx),
  dateMention: (node, ctx) => new DateMentionView(node, ctx),
  equation: (node, ctx) => new EquationView(node, ctx),
  inlineEquation: (node, ctx) => new EquationView(node, ctx),
  database: (node, ctx) => new EmbeddedView(node, ctx),
  canvasFrame: (node, ctx) => new EmbeddedView(node, ctx),
  dailyTasks: (node, ctx) => new EmbeddedView(node, ctx),
  image: (node, ctx) => new PortalBlockView(node, ctx, ImageBlock, "qv-image-block", "Image"),
  attachment: (node, ctx) => new PortalBlockView(node, ctx, AttachmentBlock, "qv-attachment-block", String(node.attrs.name || "File")),
  bookmark: (node, ctx) => new PortalBlockView(node, ctx, BookmarkBlock, "qv-bookmark", String(node.attrs.url || "Bookmark")),
  callout: (node, ctx) => new CalloutView(node, ctx),
  codeBlock: (node, ctx) => new CodeBlockView(node, ctx),
};

export const richBlocksKey = new PluginKey("richBlocks");

export const RichBlocks = Extension.create<RichBlocksOptions>({
  name: "richBlocks",
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins() {
    const editor = this.editor;
    const runtime = this.options.runtime;
    const nodeViews: Record<string, NodeViewConstructor> = {};
    for (const [name, make] of Object.entries(NODE_VIEWS)) {
      if (!editor.schema.nodes[name]) continue;
      nodeViews[name] = (node: PMNode, view: EditorView, getPos: () => number | undefined) =>
        make(node, { editor, view, getPos, runtime });
    }
    return [
      new Plugin({ key: richBlocksKey, props: { nodeViews } }),
      // The fresh-block flag lasts until the next transaction that no plugin appended.
      new Plugin<boolean>({
        key: freshBlockKey,
        state: {
          init: () => false,
          apply: (tr, prev) => (tr.getMeta(FRESH_BLOCK) ? true : tr.getMeta("appendedTransaction") ? prev : false),
        },
      }),
    ];
  },
});
