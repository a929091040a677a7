// Canvas tools of the assistant: read a board, edit it in words, draw a diagram.
import * as Y from "yjs";
import { embedFramesInPage, ensurePageNote, getCanvasElement, readCanvasElements } from "@/canvas";
import { CANVAS, REPAIR } from "@/content/origins";
import { getNode, isInTrash, setNodeMode } from "@/content/index-doc";
import { yDocToTree } from "@/content/blocks/ydoc";
import { blockOf, containerId, forEachContainer } from "@/content/blocks/tree";
import { bypass, type DoneWithoutAsking } from "./bypass";
import { flush, step, ToolError, UNTITLED, withPage, type LocalToolContext } from "./context";
import { CONFIRM_MESSAGE } from "./page-tools";
import { readCanvasDoc, CanvasReadError } from "./canvas/read";
import { applyCanvasOps, CanvasOpError, placeOnCanvas, type TraceEntry } from "./canvas/ops";
import { addCanvasDiagram } from "./canvas/diagram";

type Input = Record<string, unknown>;

function checkPage(ctx: LocalToolContext, id: unknown, edit: boolean) {
  const node = typeof id === "string" ? getNode(ctx.indexDoc, id) : null;
  if (!node || node.kind !== "page") throw new ToolError(`Page not found: ${String(id)}`, { pageId: id });
  if (node.encrypted) throw new ToolError("This page is end-to-end encrypted. Open it in the Norvane app.", { pageId: id });
  if (edit && isInTrash(ctx.indexDoc, node.id)) throw new ToolError("Cannot edit a page in the trash", { pageId: id });
  return node;
}

async function readCanvas(ctx: LocalToolContext, input: Input) {
  const node = checkPage(ctx, input.pageId, false);
  return withPage(ctx, node.id, (doc) => {
    try {
      return {
        pageId: node.id,
        title: node.title || UNTITLED,
        mode: node.mode === "canvas" ? "canvas" : "page",
        trashed: isInTrash(ctx.indexDoc, node.id),
        ...readCanvasDoc(doc, input),
      };
    } catch (e) {
      if (e instanceof CanvasReadError) return { error: e.message, pageId: node.id };
      throw e;
    }
  });
}

/**
 * Runs a change on a private copy of the page document and applies the
 * difference as one "canvas" update. The copy writes under the page
 * document's own client id (nothing runs in between, the work is
 * synchronous), so calls add no client ids to the document.
 */
export function onCopy<T>(doc: Y.Doc, userId: string, fn: (copy: Y.Doc) => T): { value: T; pageNoteCreated: boolean } {
  // The page note, when missing, is made in its own step: undoing the canvas change must not take the page body away.
  let pageNoteCreated = false;
  if (readCanvasElements(doc).length === 0) pageNoteCreated = doc.transact(() => ensurePageNote(doc, userId), REPAIR) as unknown as boolean;
  const copy = new Y.Doc({ gc: false });
  try {
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
    // Set after loading: loading structs of its own id would make the copy pick another.
    copy.clientID = doc.clientID;
    const before = Y.encodeStateVector(doc);
    const value = fn(copy);
    // Applied inside a local transaction: a remote one carrying the document's
    // own client id would make Yjs pick a new client id for it.
    const diff = Y.encodeStateAsUpdate(copy, before);
    doc.transact(() => Y.applyUpdate(doc, diff, CANVAS), CANVAS);
    return { value, pageNoteCreated };
  } finally {
    copy.destroy();
  }
}

function anchorOf(doc: Y.Doc, created: readonly string[]): string | null {
  const els = created.map((id) => getCanvasElement(doc, id)).filter((e) => !!e);
  return (els.find((e) => e!.type === "frame") ?? els.find((e) => e!.type !== "connector") ?? els[0])?.id ?? null;
}

function embed(copy: Y.Doc, pageId: string, spec: unknown, refs: Record<string, string>): string | null {
  if (spec === undefined) return null;
  const s = (spec && typeof spec === "object" ? spec : {}) as Record<string, unknown>;
  const fail = (m: string, code: "INVALID_INPUT" | "NOT_FOUND" = "INVALID_INPUT") => new CanvasOpError(code, `embedInPage: ${m}`);
  if (typeof s.frame !== "string" || !s.frame) throw fail("'frame' must be a ref or a frame id");
  const id = refs[s.frame] ?? s.frame;
  const el = getCanvasElement(copy, id);
  if (!el) throw fail(`no element '${s.frame}'`, "NOT_FOUND");
  if (el.type !== "frame") throw fail(`'${s.frame}' is a ${el.type}: only frames can be shown in a page`);
  const after = s.after ?? "end";
  if (typeof after !== "string" || !after) throw fail("'after' must be a block id, 'start' or 'end'");
  if (s.caption !== undefined && typeof s.caption !== "string") throw fail("'caption' must be a string");
  if (after !== "start" && after !== "end") {
    let found = false;
    forEachContainer(yDocToTree(copy), (c) => {
      if (containerId(c) === after && blockOf(c)) found = true;
    });
    if (!found) throw fail(`no block '${after}' in the page`, "NOT_FOUND");
  }
  return embedFramesInPage(copy, [id], pageId, { after, ...(typeof s.caption === "string" ? { caption: s.caption } : {}) })[0] ?? null;
}

export interface CanvasRun {
  created: string[];
  changed: string[];
  deleted: string[];
  refs: Record<string, string>;
  trace: TraceEntry[];
  summary: string;
  frameBlockId: string | null;
  anchorId: string | null;
}

/** Applies an edit_canvas call to the page, all or nothing. */
export async function runCanvasOps(ctx: LocalToolContext, pageId: string, input: Input, confirm: boolean): Promise<CanvasRun> {
  const userId = ctx.userId ?? "local";
  const run = await withPage(ctx, pageId, (doc) => {
    const { value } = onCopy(doc, userId, (copy) => {
      const result = applyCanvasOps(copy, input.ops, { confirm, userId });
      const frameBlockId = embed(copy, pageId, input.embedInPage, result.refs);
      let summary = result.summary;
      if (frameBlockId) summary = summary === "Nothing changed." ? "Showed a frame in the page." : `${summary.slice(0, -1)}; showed a frame in the page.`;
      return { ...result, frameBlockId, summary, anchorId: anchorOf(copy, result.created) };
    });
    return value;
  });
  if (input.switchToCanvas === true) step(ctx, () => setNodeMode(ctx.indexDoc, pageId, "canvas"));
  ctx.notifier?.canvasChanged?.(pageId, [...run.trace, ...(run.frameBlockId ? [{ k: "insert", ids: [run.frameBlockId] }] : [])]);
  return run;
}

async function editCanvas(ctx: LocalToolContext, input: Input) {
  const node = checkPage(ctx, input.pageId, true);
  const title = node.title || UNTITLED;
  const answer = async (run: CanvasRun, done?: DoneWithoutAsking) => {
    await flush(ctx);
    return {
      ok: true,
      kind: "canvas_edit",
      pageId: node.id,
      title,
      summary: run.summary,
      created: run.created.length,
      changed: run.changed.length,
      deleted: run.deleted.length,
      createdIds: run.created,
      refs: run.refs,
      anchorId: run.anchorId,
      frameBlockId: run.frameBlockId,
      madeInBrowser: true,
      ...(done ? { doneWithoutAsking: done } : {}),
    };
  };
  try {
    return await answer(await runCanvasOps(ctx, node.id, input, false));
  } catch (e) {
    if (!(e instanceof CanvasOpError)) throw e;
    if (e.code !== "CONFIRM_REQUIRED") return { error: e.message, pageId: node.id };
    // Canvas deletes are irreversible from here: a quote never allows them.
    const done = bypass(ctx, input, true);
    if (!done) {
      const items = ((e as CanvasOpError & { items?: { id: string; type: string; text: string }[] }).items ?? []).slice(0, 50);
      return {
        ok: true,
        kind: "canvas_confirmation",
        requiresConfirmation: true,
        pageId: node.id,
        pageTitle: title,
        ops: input.ops,
        ...(input.switchToCanvas === true ? { switchToCanvas: true } : {}),
        ...(input.embedInPage !== undefined ? { embedInPage: input.embedInPage } : {}),
        items: items.map((i) => ({ id: i.id, type: i.type || "element", text: i.text, madeBy: "person" })),
        reason: e.message,
        title: `Change the canvas of "${title}"`,
        status: "awaiting_user_confirmation",
        message: CONFIRM_MESSAGE,
      };
    }
    return answer(await runCanvasOps(ctx, node.id, input, true), done);
  }
}

async function addDiagram(ctx: LocalToolContext, input: Input) {
  const node = checkPage(ctx, input.pageId, true);
  const title = node.title || UNTITLED;
  const userId = ctx.userId ?? "local";
  try {
    const result = await withPage(ctx, node.id, (doc) =>
      onCopy(doc, userId, (copy) => {
        let frames: string[] = [];
        const drawn = addCanvasDiagram(copy, input.mermaid, userId, (size) => {
          const at = placeOnCanvas(copy, input.place, size, userId);
          frames = at.frames;
          return at;
        });
        return { ...drawn, created: [...frames, ...drawn.created], anchorId: anchorOf(copy, [...frames, ...drawn.created]) };
      }).value,
    );
    ctx.notifier?.canvasChanged?.(node.id, result.trace);
    await flush(ctx);
    return {
      ok: true,
      kind: "canvas_edit",
      pageId: node.id,
      title,
      summary: result.summary,
      created: result.created.length,
      changed: 0,
      deleted: 0,
      createdIds: result.created,
      nodeIds: result.nodeIds,
      anchorId: result.anchorId,
      madeInBrowser: true,
    };
  } catch (e) {
    if (e instanceof CanvasOpError) return { error: e.code === "UNSUPPORTED_DIAGRAM" ? `UNSUPPORTED_DIAGRAM: ${e.message}` : e.message, pageId: node.id };
    throw e;
  }
}

type Run = (ctx: LocalToolContext, input: Record<string, unknown>) => unknown;

export const CANVAS_TOOLS: Record<string, Run> = {
  read_canvas: readCanvas,
  edit_canvas: editCanvas,
  add_diagram: addDiagram,
};
