// Copy, cut and paste: what the editor writes to the clipboard and how it
// decides between its own slices, files, HTML, Markdown, tab-separated
// tables, links and plain text when pasting.
import { Extension, type Editor } from "@tiptap/core";
import { Fragment, Slice, type Node as PMNode, type Schema } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState } from "@tiptap/pm/state";
import { CellSelection, TableMap } from "@tiptap/pm/tables";
import type { EditorView } from "@tiptap/pm/view";
import { docToMarkdown, htmlToDoc, markdownToDoc, type TableClamp } from "@/content/markdown";
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS } from "@/content/blocks";
import { deleteRoots, getBlockSelection, resolveBlockSelection } from "../blockSelection";
import type { EditorRuntime } from "../runtime";
import { caretInColumns, caretInTable } from "../caretPlace";
import { makeContainer } from "../structure/tree";
import { inlineOfSlice, pasteIntoTable, pastedNotice, tableSlice } from "../table/tablePaste";
import { looksLikeMarkdown, parseTabSeparated, singleWebAddress } from "./detect";
import { insertFiles, uploadableFiles } from "./files";
import { pasteUrlKey, pasteUrlPlugin, type PasteUrlProps } from "./pasteUrl";
import type { MenuController } from "../runtime";
import { FILE_DROP_TARGET_ATTR, NATIVE_FILE_DROP_EVENT } from "@/platform/types";
import { blocksFromTree, markAsPaste, pasteBlockList, trimTrailingEmpty, type LargePasteOptions } from "./pasteBlocks";

/** A paste within this long after Mod-Shift-v is plain. */
const PLAIN_WINDOW_MS = 200;

export interface ClipboardInput {
  html: string;
  text: string;
  files: File[];
  /** Shift held, or just after Mod-Shift-v. */
  plain: boolean;
  /** The data carries "vscode-editor-data". */
  fromCodeEditor?: boolean;
}

const isUnmarkedParagraph = (c: PMNode) => {
  if (c.childCount !== 1 || c.firstChild!.type.name !== "paragraph") return false;
  let plain = true;
  c.firstChild!.forEach((n) => {
    if (!n.isText || n.marks.length > 0) plain = false;
  });
  return plain && c.attrs.textColor == null && c.attrs.backgroundColor == null;
};

const isEmptyParagraph = (c: PMNode) => c.childCount === 1 && c.firstChild!.type.name === "paragraph" && c.firstChild!.content.size === 0;

/** Paragraphs split at blank lines, single newlines as hard breaks. */
export function textToBlocks(schema: Schema, text: string): PMNode[] {
  const parts = text
    .replace(/\r\n?/g, "\n")
    .replace(/\u00a0/g, " ")
    .split(/\n{2,}/)
    .filter((p) => p.trim() !== "");
  return parts.map((part) => {
    const inline: PMNode[] = [];
    part.split("\n").forEach((line, i) => {
      if (i > 0) inline.push(schema.nodes.hardBreak.create());
      if (line) inline.push(schema.text(line));
    });
    return makeContainer(schema, schema.nodes.paragraph.create({ textAlign: "left" }, inline));
  });
}

/** A table block of text cells, clamped to the table limits; the clamp says what was cut. */
export function tableFromRows(schema: Schema, rows: string[][]): { block: PMNode; clamp: TableClamp | null; totals: { rows: number; columns: number } } {
  const totals = { rows: rows.length, columns: rows[0]?.length ?? 0 };
  const kept = rows.slice(0, MAX_TABLE_ROWS).map((r) => r.slice(0, MAX_TABLE_COLUMNS));
  const trs = kept.map((r) => schema.nodes.tableRow.create(null, r.map((v) => schema.nodes.tableCell.create(null, v ? schema.text(v) : null))));
  const table = schema.nodes.table.create({ headerRow: false, headerColumn: false, columnColors: "[]" }, trs);
  const cutRows = totals.rows - kept.length;
  const cutColumns = totals.columns - (kept[0]?.length ?? 0);
  return { block: makeContainer(schema, table), clamp: cutRows || cutColumns ? { cutRows, cutColumns } : null, totals };
}

interface PasteContext {
  editor: Editor;
  runtime: EditorRuntime | null;
  large?: Omit<LargePasteOptions, "hostEditable">;
}

function notify(ctx: PasteContext, message: string): void {
  ctx.runtime?.callbacks().onNotice?.({ id: "paste", message });
}

function clampNotice(clamp: TableClamp | null, table: PMNode): string | null {
  if (!clamp) return null;
  const rows = table.childCount;
  const cols = table.firstChild?.childCount ?? 0;
  return pastedNotice(
    clamp.cutRows ? { kept: rows, total: rows + clamp.cutRows } : null,
    clamp.cutColumns ? { kept: cols, total: cols + clamp.cutColumns } : null,
  );
}

const isLone = (blocks: PMNode[], type: string) => blocks.length === 1 && blocks[0].childCount === 1 && blocks[0].firstChild!.type.name === type;
const isLoneParagraph = (blocks: PMNode[]) => isLone(blocks, "paragraph");
const isLoneTable = (blocks: PMNode[]) => isLone(blocks, "table");

/** The block list rule: a lone table, a lone paragraph inline, else blocks at the caret (large lists in chunks). */
export function pasteBlocks(ctx: PasteContext, list: PMNode[], clamp: TableClamp | null = null): boolean {
  const { editor } = ctx;
  const view = editor.view;
  const blocks = trimTrailingEmpty(list);
  if (blocks.length === 0) return true;
  const only = blocks.length === 1 ? blocks[0] : null;
  const onlyContent = only && only.childCount === 1 ? only.firstChild! : null;
  if (onlyContent?.type.name === "table") {
    if (caretInTable(view.state)) {
      const totals = clamp ? { rows: onlyContent.childCount + clamp.cutRows, columns: (onlyContent.firstChild?.childCount ?? 0) + clamp.cutColumns } : null;
      return pasteIntoTable(view, tableSlice(onlyContent), (m) => notify(ctx, m), totals);
    }
    const notice = clampNotice(clamp, onlyContent);
    if (notice) notify(ctx, notice);
  } else if (onlyContent?.type.name === "paragraph" && only!.attrs.textColor == null && only!.attrs.backgroundColor == null) {
    const { $from } = view.state.selection;
    if ($from.parent.isTextblock && !(view.state.selection instanceof CellSelection)) {
      const tr = view.state.tr.replaceSelection(new Slice(onlyContent.content, 0, 0));
      view.dispatch(markAsPaste(tr).scrollIntoView());
      return true;
    }
  }
  return pasteBlockList(editor, placeHostOnly(view, blocks), { ...ctx.large, onProgress: ctx.large?.onProgress ?? reportProgress(ctx), hostEditable: () => ctx.runtime?.editable.get() ?? true });
}

function reportProgress(ctx: PasteContext) {
  return (p: { state: string; done: number; total: number }) => ctx.runtime?.callbacks().onPasteProgress?.({ ...p, finished: p.state === "done" });
}

const HOST_ONLY = new Set(["database", "dailyTasks", "canvasFrame"]);

/**
 * Inside a column layout, host-only blocks (databases, daily tasks, frames)
 * cannot stay: they go after the outermost layout, in the same step, and the
 * rest is returned for the caret.
 */
function placeHostOnly(view: EditorView, blocks: PMNode[]): PMNode[] {
  if (!caretInColumns(view.state)) return blocks;
  const moved: PMNode[] = [];
  const strip = (node: PMNode): PMNode | null => {
    if (node.type.name === "blockContainer" && HOST_ONLY.has(node.firstChild?.type.name ?? "")) {
      moved.push(node);
      return null;
    }
    if (node.isTextblock || node.isLeaf) return node;
    const kids: PMNode[] = [];
    node.forEach((c) => {
      const kept = strip(c);
      if (kept) kids.push(kept);
    });
    if (node.type.name === "blockGroup" && kids.length === 0) return null;
    return node.copy(Fragment.fromArray(kids));
  };
  const rest = blocks.map(strip).filter((b): b is PMNode => b !== null);
  if (moved.length === 0) return blocks;
  // The outermost layout around the caret.
  const $from = view.state.selection.$from;
  let layoutEnd: number | null = null;
  for (let d = 1; d <= $from.depth; d++) {
    const node = $from.node(d);
    if (node.type.name === "blockContainer" && node.firstChild?.type.name === "columnList") {
      layoutEnd = $from.after(d);
      break;
    }
  }
  if (layoutEnd !== null) {
    const tr = view.state.tr.insert(layoutEnd, moved);
    view.dispatch(markAsPaste(tr));
  }
  return rest;
}

/** Blocks of a converted page tree (Markdown or HTML), or null when it does not fit the schema. */
function converted(schema: Schema, convert: (o: { onTableClamped: (c: TableClamp) => void }) => unknown): { blocks: PMNode[]; clamp: TableClamp | null } | null {
  let clamp: TableClamp | null = null;
  try {
    const tree = convert({ onTableClamped: (c) => (clamp = c) });
    const blocks = blocksFromTree(schema, tree);
    return blocks ? { blocks, clamp } : null;
  } catch {
    return null;
  }
}

/** The text rule: an address, a tab-separated table, Markdown, or paragraphs. */
export function pasteText(ctx: PasteContext, text: string, plain: boolean): boolean {
  const { editor } = ctx;
  const view = editor.view;
  const state = view.state;
  const schema = state.schema;
  const url = plain ? null : singleWebAddress(text);
  if (url && state.selection.empty) {
    const $from = state.selection.$from;
    if (!$from.parent.isTextblock) return false;
    const frames = ctx.runtime?.callbacks().canvasFrames;
    const empty = $from.parent.content.size === 0 && $from.parent.type.name !== "tableCell";
    const frame = empty && !caretInColumns(state) ? frames?.parseLink?.(url) : null;
    if (frame) {
      const own = frames?.pageId === frame.pageId ? (frames.list?.() ?? []).find((f) => f.id === frame.frameId) : undefined;
      return pasteBlocks(ctx, [makeContainer(schema, schema.nodes.canvasFrame.create({ pageId: frame.pageId, frameId: frame.frameId, title: own?.title ?? "" }))]);
    }
    const linked = schema.text(url, [schema.marks.link.create({ href: url })]);
    const at = state.selection.from;
    const tr = state.tr.replaceSelectionWith(linked, false);
    // Into an empty block the address opens the "Paste as" menu.
    if (empty) tr.setMeta(pasteUrlKey, { from: at, to: at + url.length, url });
    view.dispatch(markAsPaste(tr).scrollIntoView());
    return true;
  }
  if (!plain) {
    const rows = parseTabSeparated(text, caretInTable(state));
    if (rows) {
      const { block, clamp } = tableFromRows(schema, rows);
      return pasteBlocks(ctx, [block], clamp);
    }
    if (looksLikeMarkdown(text)) {
      const md = converted(schema, (o) => markdownToDoc(text, o));
      if (md && md.blocks.length) return pasteBlocks(ctx, md.blocks, md.clamp);
    }
  }
  const blocks = textToBlocks(schema, text);
  return blocks.length ? pasteBlocks(ctx, blocks) : true;
}

/** Containers of an editor slice, or null when it holds only inline content. */
export function sliceBlocks(slice: Slice): PMNode[] | null {
  let frag = slice.content;
  while (frag.childCount === 1 && frag.firstChild!.type.name === "blockGroup") frag = frag.firstChild!.content;
  const out: PMNode[] = [];
  let ok = frag.childCount > 0;
  frag.forEach((n) => {
    if (n.type.name === "blockContainer") out.push(n);
    else ok = false;
  });
  return ok ? out : null;
}

const SLICE_MARKER = /data-pm-slice=/;

/** The paste decision, in its order; false leaves the event to the engine. */
export function handleClipboardPaste(ctx: PasteContext, input: ClipboardInput, slice: Slice | null): boolean {
  const view = ctx.editor.view;
  const state = view.state;
  if (!view.editable) return false;
  const { $from } = state.selection;
  const host = ctx.runtime?.callbacks() ?? {};
  if ($from.parent.type.spec.code) {
    if (!input.text) return true;
    view.dispatch(markAsPaste(state.tr.insertText(input.text)).scrollIntoView());
    return true;
  }
  if (!input.plain && input.html && SLICE_MARKER.test(input.html) && slice) {
    const blocks = sliceBlocks(slice);
    if (!blocks) return false;
    if (caretInTable(state)) {
      // A copied paragraph (also a cell's copy) goes in as its text at the
      // caret, and a copied table through the block list rule's table paste.
      const lone = isLoneParagraph(blocks) && !(state.selection instanceof CellSelection);
      if (lone || isLoneTable(blocks)) return pasteBlocks(ctx, blocks);
      // Into a cell selection, every selected cell takes the blocks' text.
      if (pasteIntoTable(view, slice, (m) => notify(ctx, m))) return true;
      // At a caret in a cell, which holds one line of text: the blocks' text,
      // text blocks joined by line breaks.
      view.dispatch(markAsPaste(state.tr.replaceSelection(new Slice(inlineOfSlice(state, slice), 0, 0))).scrollIntoView());
      return true;
    }
    return pasteBlocks(ctx, blocks);
  }
  const url = input.plain ? null : singleWebAddress(input.text);
  if (url && !state.selection.empty) {
    const { $to } = state.selection;
    if ($from.parent === $to.parent && $from.parent.isTextblock && state.selection instanceof TextSelection) {
      const tr = state.tr.addMark(state.selection.from, state.selection.to, state.schema.marks.link.create({ href: url }));
      tr.setSelection(TextSelection.create(tr.doc, state.selection.to));
      view.dispatch(markAsPaste(tr));
      return true;
    }
    return false;
  }
  const files = uploadableFiles(input.files, host);
  if (files.length && !input.plain) {
    const names = input.files.map((f) => f.name).join("\n");
    if (!input.text || (!input.html && input.text.trim() === names)) {
      void insertFiles(view, files, () => ctx.runtime?.callbacks() ?? {});
      return true;
    }
  }
  if (!input.plain && input.html && !input.fromCodeEditor) {
    const html = converted(state.schema, (o) => htmlToDoc(input.html, o));
    if (html) {
      const blocks = html.blocks.filter((b) => !isEmptyParagraph(b));
      const onlyText = blocks.every(isUnmarkedParagraph);
      if (!(onlyText && input.text && looksLikeMarkdown(input.text)) && blocks.length) return pasteBlocks(ctx, blocks, html.clamp);
    }
  }
  if (input.text) return pasteText(ctx, input.text, input.plain);
  return false;
}

/**
 * Tab-separated text of a cell selection: one line per row, a tab between
 * cells; grid places covered by a merged cell stay empty so columns line up.
 */
function cellsAsText(sel: CellSelection): string {
  const table = sel.$anchorCell.node(-1);
  const start = sel.$anchorCell.start(-1);
  const map = TableMap.get(table);
  const rect = map.rectBetween(sel.$anchorCell.pos - start, sel.$headCell.pos - start);
  const seen = new Set<number>();
  const lines: string[] = [];
  for (let row = rect.top; row < rect.bottom; row++) {
    const cells: string[] = [];
    for (let col = rect.left; col < rect.right; col++) {
      const at = map.map[row * map.width + col];
      const cell = seen.has(at) ? null : table.nodeAt(at);
      seen.add(at);
      cells.push(cell ? cell.textBetween(0, cell.content.size, " ", " ").replace(/[\t\n]+/g, " ") : "");
    }
    lines.push(cells.join("\t"));
  }
  return lines.join("\n");
}

/** A selection inside one table cell copies as a paragraph, so it pastes as one elsewhere. */
export function cellSliceAsParagraph(state: EditorState): Slice | null {
  const { selection: sel, schema } = state;
  if (!(sel instanceof TextSelection) || sel.empty) return null;
  const { $from, $to } = sel;
  if ($from.parent.type.name !== "tableCell" || !$from.sameParent($to)) return null;
  const content = $from.parent.content.cut($from.parentOffset, $to.parentOffset);
  const paragraph = schema.nodes.paragraph.create(null, content);
  return new Slice(Fragment.from(schema.nodes.blockGroup.create(null, makeContainer(schema, paragraph))), 0, 0);
}

/** Plain text for a copied slice: tab-separated cells, plain text of one path, else Markdown. */
export function clipboardText(state: EditorState, slice: Slice): string {
  const sel = state.selection;
  if (sel instanceof CellSelection) return cellsAsText(sel);
  let textblocks = 0;
  let marked = false;
  let branching = false;
  const walk = (frag: Fragment) => {
    if (frag.childCount > 1 && !frag.firstChild!.isInline) branching = true;
    frag.forEach((n) => {
      if (n.isTextblock) textblocks++;
      if (n.marks.length || (n.isInline && !n.isText && n.type.name !== "hardBreak")) marked = true;
      if (!n.isLeaf) walk(n.content);
    });
  };
  walk(slice.content);
  if (!marked && !branching && textblocks <= 1) return slice.content.textBetween(0, slice.content.size, "\n\n", " ");
  try {
    const blocks = sliceBlocks(slice);
    const schema = state.schema;
    const group = schema.nodes.blockGroup.create(null, blocks ?? [makeContainer(schema, schema.nodes.paragraph.create(null, slice.content.firstChild?.isInline ? slice.content : null))]);
    const md = docToMarkdown(schema.nodes.doc.create(null, group).toJSON(), { selfLinksAsText: true }).replace(/\n+$/, "");
    return md;
  } catch {
    return slice.content.textBetween(0, slice.content.size, "\n\n", " ");
  }
}

/** The block selection's roots as a slice, or null without one. */
function blockSelectionSlice(state: EditorState): { slice: Slice; roots: ReturnType<typeof resolveBlockSelection> } | null {
  const resolved = resolveBlockSelection(state.doc, getBlockSelection(state));
  if (!resolved || resolved.roots.length === 0) return null;
  const first = resolved.roots[0];
  const last = resolved.roots[resolved.roots.length - 1];
  return { slice: state.doc.slice(first.pos, last.end), roots: resolved };
}

function writeBlockSelection(view: EditorView, event: ClipboardEvent, cut: boolean): boolean {
  const found = blockSelectionSlice(view.state);
  if (!found || !event.clipboardData) return false;
  const { dom } = view.serializeForClipboard(found.slice);
  event.preventDefault();
  event.clipboardData.clearData();
  event.clipboardData.setData("text/html", dom.innerHTML);
  event.clipboardData.setData("text/plain", clipboardText(view.state, found.slice));
  if (cut && view.editable) view.dispatch(deleteRoots(view.state.tr, found.roots!.roots).setMeta("uiEvent", "cut"));
  return true;
}

/** A URI list naming only local files: the shell delivers those files itself. */
export function onlyFileUris(list: string): boolean {
  const lines = list.split(/\r?\n/).filter((l) => l.trim() !== "" && !l.startsWith("#"));
  return lines.length > 0 && lines.every((l) => /^file:/i.test(l.trim()));
}

/** Puts the caret at the text position nearest the point (forward first) and inserts the files there. */
export function dropFiles(view: EditorView, files: File[], point: { left: number; top: number }, runtime: EditorRuntime | null): boolean {
  const host = runtime?.callbacks() ?? {};
  const usable = uploadableFiles(files, host);
  if (!view.editable || usable.length === 0) return false;
  const hit = view.posAtCoords(point);
  if (hit) {
    const sel = TextSelection.near(view.state.doc.resolve(hit.pos), 1);
    view.dispatch(view.state.tr.setSelection(sel));
  }
  void insertFiles(view, usable, () => runtime?.callbacks() ?? {});
  return true;
}

export const clipboardKey = new PluginKey("clipboard");

export const Clipboard = Extension.create<{ runtime: EditorRuntime | null }>({
  name: "clipboard",
  priority: 950,
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins() {
    const editor = this.editor;
    const runtime = this.options.runtime;
    let plainAt = 0;
    let shiftHeld = false;
    let pastedSince = false;
    return [
      pasteUrlPlugin(runtime ? (runtime.pasteUrl as MenuController<PasteUrlProps>) : null),
      new Plugin({
        key: clipboardKey,
        props: {
          clipboardTextSerializer: (slice, view) => clipboardText(view.state, slice),
          transformCopied: (slice, view) => cellSliceAsParagraph(view.state) ?? slice,
          handleKeyDown(view, event) {
            shiftHeld = event.shiftKey;
            const mod = event.metaKey || event.ctrlKey;
            if (mod && event.shiftKey && !event.altKey && event.key.toLowerCase() === "v") {
              plainAt = Date.now();
              pastedSince = false;
              // Where the engine sends no paste event, read the text ourselves.
              setTimeout(() => {
                if (pastedSince || editor.isDestroyed || !view.editable) return;
                void navigator.clipboard
                  ?.readText?.()
                  .then((text) => {
                    if (text && !editor.isDestroyed) pasteText({ editor, runtime }, text, true);
                  })
                  .catch(() => undefined);
              }, 0);
            }
            return false;
          },
          handlePaste(_view, event, slice) {
            pastedSince = true;
            const data = event.clipboardData;
            if (!data) return false;
            const files = data.files?.length
              ? [...data.files]
              : [...(data.items ?? [])].filter((i) => i.kind === "file").map((i) => i.getAsFile()).filter((f): f is File => !!f);
            const input: ClipboardInput = {
              html: data.getData("text/html"),
              text: data.getData("text/plain"),
              files,
              plain: shiftHeld || Date.now() - plainAt < PLAIN_WINDOW_MS,
              fromCodeEditor: [...(data.types ?? [])].includes("vscode-editor-data"),
            };
            return handleClipboardPaste({ editor, runtime }, input, slice);
          },
          handleDrop(view, event) {
            const data = (event as DragEvent).dataTransfer;
            if (!data) return false;
            const files = [...(data.files ?? [])];
            const e = event as DragEvent;
            if (files.length) return dropFiles(view, files, { left: e.clientX, top: e.clientY }, runtime);
            const uris = data.getData("text/uri-list");
            if (uris && onlyFileUris(uris)) {
              event.preventDefault();
              return true;
            }
            return false;
          },
          handleDOMEvents: {
            keyup(_view, event) {
              shiftHeld = event.shiftKey;
              return false;
            },
            copy: (view, event) => writeBlockSelection(view, event, false),
            cut: (view, event) => writeBlockSelection(view, event, true),
          },
        },
        view(view) {
          const onNativeDrop = (event: Event) => {
            const d = (event as CustomEvent<{ files?: File[]; clientX: number; clientY: number }>).detail;
            if (d?.files?.length && dropFiles(view, d.files, { left: d.clientX, top: d.clientY }, runtime)) event.preventDefault();
          };
          view.dom.setAttribute(FILE_DROP_TARGET_ATTR, "");
          view.dom.addEventListener(NATIVE_FILE_DROP_EVENT, onNativeDrop);
          return {
            destroy() {
              view.dom.removeEventListener(NATIVE_FILE_DROP_EVENT, onNativeDrop);
            },
          };
        },
      }),
    ];
  },
});

