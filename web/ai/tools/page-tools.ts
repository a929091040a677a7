// Page tools: block edits, whole-page edits and new pages.
import type * as Y from "yjs";
import { createNode, getNode, inboxTarget, isInTrash, renameNode, setNodeMode, setNodeOrigin, type IndexNode } from "@/content/index-doc";
import { applyBlockOps, BlockEditError, changesById, STRUCTURED_BLOCK_TYPES, type BlockOp } from "@/content/block-ops";
import { blockOf, forEachContainer } from "@/content/blocks/tree";
import { checkPageDoc } from "@/content/blocks/check";
import { replacePageContent, seedEmptyPage } from "@/content/blocks/pageContent";
import type { JsonNode } from "@/content/blocks/types";
import { yDocToTree } from "@/content/blocks/ydoc";
import { markdownToDoc } from "@/content/markdown";
import { LOCAL } from "@/content/origins";
import { createPageFromTemplate, getPageTemplate } from "@/content/templates";
import { setExpanded } from "@/content/user-doc";
import { readCanvasElements } from "@/canvas";
import { bypass, type DoneWithoutAsking } from "./bypass";
import { aiOrigin, cleanTitle, flush, parentPath, step, str, ToolError, UNTITLED, withPage, type LocalToolContext } from "./context";
import { pageMarkdown } from "./read-tools";

type Input = Record<string, unknown>;

export const CONFIRM_MESSAGE =
  "Awaiting user confirmation in the UI. Do not repeat this edit; pause and ask the user to click the confirmation button below so you can continue once they confirm.";

/** A page the tools may write: present, a page, not encrypted, not in the trash. */
export function requireWritablePage(index: Y.Doc, id: unknown, trashText = "Cannot edit a page in the trash"): IndexNode {
  const node = typeof id === "string" ? getNode(index, id) : null;
  if (!node || node.kind !== "page") throw new ToolError(`Page not found: ${String(id)}`, { pageId: id });
  if (node.encrypted) throw new ToolError("This page is end-to-end encrypted. Open it in the Norvane app.", { pageId: id });
  if (isInTrash(index, node.id)) throw new ToolError(trashText, { pageId: id });
  return node;
}

/** Checks the frame and database blocks of an operation list; answers the frame titles. */
async function checkEmbeds(ctx: LocalToolContext, pageId: string, ops: unknown[]): Promise<Record<string, string>> {
  const frameTitles: Record<string, string> = {};
  for (const raw of ops) {
    if (!raw || typeof raw !== "object") continue;
    const op = raw as Record<string, unknown>;
    const dbBlock = op.databaseBlock as { databaseId?: unknown } | undefined;
    if (dbBlock && typeof dbBlock === "object") {
      const id = String(dbBlock.databaseId ?? "");
      const node = getNode(ctx.indexDoc, id);
      if (!node || isInTrash(ctx.indexDoc, id)) throw new ToolError(`Database not found: ${id}`, { pageId });
      if (node.kind !== "database") throw new ToolError(`${id} is a ${node.kind}: only databases can be shown as a database block`, { pageId });
    }
    const frame = op.frameBlock as { frameId?: unknown; pageId?: unknown } | undefined;
    if (frame && typeof frame === "object") {
      const frameId = String(frame.frameId ?? "");
      const hostId = typeof frame.pageId === "string" && frame.pageId ? frame.pageId : pageId;
      const host = getNode(ctx.indexDoc, hostId);
      if (!host || host.kind !== "page" || host.encrypted || isInTrash(ctx.indexDoc, hostId)) {
        throw new ToolError(`Page not found: ${hostId}`, { pageId });
      }
      const el = await withPage(ctx, hostId, (doc) => readCanvasElements(doc).find((e) => e.id === frameId));
      if (!el) throw new ToolError(`Frame not found: ${frameId}`, { pageId });
      if (el.type !== "frame") throw new ToolError(`${frameId} is a ${el.type}: only frames can be shown in a page`, { pageId });
      frameTitles[frameId] = el.title;
    }
  }
  return frameTitles;
}

export interface BlockEditRun {
  applied: number;
  newBlockIds: string[];
  targeted: string[];
  beforeMarkdown: string;
  afterMarkdown: string;
}

/** Applies an operation list to a page: all or nothing, with the change list told to the notifier. */
export async function runBlockOps(ctx: LocalToolContext, pageId: string, ops: unknown[], confirm: boolean): Promise<BlockEditRun> {
  const frameTitles = await checkEmbeds(ctx, pageId, ops);
  return withPage(ctx, pageId, (doc) => {
    const before = yDocToTree(doc);
    const result = applyBlockOps(doc, ops, { confirm, pageId, frameTitles, origin: LOCAL });
    const after = yDocToTree(doc);
    ctx.notifier?.pageChanged?.(pageId, changesById(before, after));
    const newBlockIds = result.newBlockIds.flat();
    const targeted: string[] = [];
    for (const raw of ops as Record<string, unknown>[]) {
      for (const k of ["replace", "delete", "check", "setText"]) if (typeof raw?.[k] === "string") targeted.push(raw[k] as string);
    }
    return {
      applied: result.applied,
      newBlockIds,
      targeted,
      beforeMarkdown: pageMarkdown(ctx.indexDoc, before),
      afterMarkdown: pageMarkdown(ctx.indexDoc, after),
    };
  });
}

async function editBlocks(ctx: LocalToolContext, input: Input) {
  const node = requireWritablePage(ctx.indexDoc, input.pageId);
  const ops = input.ops;
  if (!Array.isArray(ops) || ops.length === 0) throw new ToolError("ops must hold 1 to 100 block operations", { pageId: node.id });
  const title = node.title || UNTITLED;
  const answer = (run: BlockEditRun, done?: DoneWithoutAsking) => {
    const summary = cleanSummary(input.summary) || `Edited ${run.applied} block(s) in "${title}"`;
    return {
      ok: true,
      kind: "block_edit",
      pageId: node.id,
      title,
      applied: run.applied,
      changedBlockIds: [...new Set([...run.targeted, ...run.newBlockIds])],
      newBlockIds: run.newBlockIds,
      summary,
      beforeMarkdown: run.beforeMarkdown,
      afterMarkdown: run.afterMarkdown,
      madeInBrowser: true,
      ...(done ? { doneWithoutAsking: done } : {}),
    };
  };
  try {
    const run = await runBlockOps(ctx, node.id, ops, false);
    await flush(ctx);
    return answer(run);
  } catch (e) {
    if (!(e instanceof BlockEditError)) throw e;
    if (e.code !== "CONFIRM_REQUIRED") return { error: e.message, pageId: node.id };
    // Replacing or deleting structured blocks cannot be undone from Markdown: never on a quote.
    const done = bypass(ctx, input, true);
    if (!done) {
      return {
        ok: true,
        kind: "blocks_confirmation",
        requiresConfirmation: true,
        pageId: node.id,
        pageTitle: title,
        ops: ops as BlockOp[],
        reason: e.message,
        title: `Change blocks of "${title}"`,
        status: "awaiting_user_confirmation",
        message: CONFIRM_MESSAGE,
      };
    }
    const run = await runBlockOps(ctx, node.id, ops, true);
    await flush(ctx);
    return answer(run, done);
  }
}

const cleanSummary = (v: unknown) => (typeof v === "string" ? v.trim().slice(0, 120) : "");

/** Structured blocks of a body, by type. */
function structuredIn(tree: JsonNode): string[] {
  const found = new Set<string>();
  forEachContainer(tree, (c) => {
    const type = blockOf(c)?.type;
    if (type && STRUCTURED_BLOCK_TYPES.has(type)) found.add(type);
  });
  return [...found];
}

/** Converted Markdown checked against the schema. */
export function bodyFromMarkdown(markdown: string): JsonNode {
  const tree = markdownToDoc(markdown);
  try {
    checkPageDoc(tree);
  } catch (e) {
    throw new ToolError(`Markdown produced an invalid document: ${e instanceof Error ? e.message : String(e)}`);
  }
  return tree;
}

export interface PageWrite {
  title?: string;
  markdown?: string;
  /** Skips the structured-block check (a card's undo writes back what was there). */
  force?: boolean;
}

/** Writes a page's title and/or body; answers what stood before and after. */
export async function writePage(ctx: LocalToolContext, pageId: string, write: PageWrite) {
  const node = getNode(ctx.indexDoc, pageId)!;
  const beforeTitle = node.title || UNTITLED;
  const result = await withPage(ctx, pageId, (doc) => {
    const before = yDocToTree(doc);
    const beforeMarkdown = pageMarkdown(ctx.indexDoc, before);
    if (write.markdown === undefined) return { beforeMarkdown, afterMarkdown: beforeMarkdown };
    if (!write.force) {
      const structured = structuredIn(before);
      if (structured.length) {
        throw new ToolError(`Page contains structured block(s) that Markdown cannot preserve (${structured.join(", ")}).`, { pageId });
      }
    }
    const tree = bodyFromMarkdown(write.markdown);
    replacePageContent(doc, tree);
    const after = yDocToTree(doc);
    ctx.notifier?.pageChanged?.(pageId, changesById(before, after));
    return { beforeMarkdown, afterMarkdown: pageMarkdown(ctx.indexDoc, after) };
  });
  const title = write.title !== undefined ? cleanTitle(write.title) : "";
  if (title && title !== node.title) step(ctx, () => renameNode(ctx.indexDoc, pageId, title));
  return { beforeTitle, afterTitle: getNode(ctx.indexDoc, pageId)?.title || UNTITLED, ...result };
}

async function updatePage(ctx: LocalToolContext, input: Input) {
  const id = input.pageId;
  const node = typeof id === "string" ? getNode(ctx.indexDoc, id) : null;
  if (!node) throw new ToolError(`Page not found: ${String(id)}`, { pageId: id });
  if (node.kind !== "page") throw new ToolError("Only pages can be edited.", { pageId: id });
  requireWritablePage(ctx.indexDoc, id, "Cannot edit a page in the trash.");
  const title = str(input, "title");
  const markdown = str(input, "markdown");
  if (!title?.trim() && markdown === undefined) throw new ToolError("Provide at least title or markdown to update.", { pageId: id });
  const result = await writePage(ctx, node.id, { title, markdown });
  await flush(ctx);
  return {
    ok: true,
    kind: "page_edit",
    pageId: node.id,
    summary: cleanSummary(input.summary) || `Updated "${result.afterTitle}"`,
    ...result,
    madeInBrowser: true,
  };
}

async function createPage(ctx: LocalToolContext, input: Input) {
  const markdown = str(input, "markdown");
  const templateId = str(input, "templateId");
  if (markdown !== undefined && templateId) throw new ToolError("Give either markdown or templateId, not both.");
  const template = templateId ? getPageTemplate(ctx.indexDoc, templateId) : null;
  if (templateId && !template) throw new ToolError(`Page template not found: ${templateId}`, { templateId });
  const title = cleanTitle(input.title) || (template ? cleanTitle(template.name) : "");
  if (!title) throw new ToolError("Give a title (or a templateId).");
  const given = str(input, "parentId");
  let parentId: string | null;
  if (given) {
    const parent = getNode(ctx.indexDoc, given);
    if (!parent || isInTrash(ctx.indexDoc, given)) throw new ToolError(`Parent not found: ${given}`, { parentId: given });
    if (parent.kind === "database") throw new ToolError("Cannot create a regular page directly inside a database.", { parentId: given });
    if (parent.encrypted) throw new ToolError("This page is end-to-end encrypted. Open it in the Norvane app.", { parentId: given });
    parentId = given;
  } else {
    parentId = inboxTarget(ctx.indexDoc);
  }
  const canvas = input.mode === "canvas";
  let pageId: string;
  if (template) {
    pageId = await createPageFromTemplate(
      { workspaceId: ctx.workspaceId, indexDoc: ctx.indexDoc, openPage: (id) => ctx.docs.openPage(id) },
      template.id,
      { parentId, ...(ctx.userId ? { userId: ctx.userId } : {}) },
    );
    step(ctx, () => {
      ctx.indexDoc.transact(() => {
        if (title !== getNode(ctx.indexDoc, pageId)?.title) renameNode(ctx.indexDoc, pageId, title);
        setNodeOrigin(ctx.indexDoc, pageId, aiOrigin(ctx));
        if (canvas) setNodeMode(ctx.indexDoc, pageId, "canvas");
      }, LOCAL);
    });
  } else {
    const body = markdown?.trim() ? bodyFromMarkdown(markdown) : null;
    const node = step(ctx, () =>
      createNode(ctx.indexDoc, {
        kind: "page",
        parentId,
        title,
        origin: aiOrigin(ctx),
        ...(canvas ? { mode: "canvas" as const } : {}),
        ...(ctx.userId ? { userId: ctx.userId } : {}),
      }),
    );
    pageId = node.id;
    await withPage(ctx, pageId, (doc) => {
      if (body) replacePageContent(doc, body);
      else seedEmptyPage(doc);
    });
  }
  if (parentId && ctx.userDoc) setExpanded(ctx.userDoc, parentId, true);
  await flush(ctx);
  return {
    ok: true,
    kind: "page_create",
    pageId,
    title,
    path: parentPath(ctx.indexDoc, pageId),
    summary: `Created "${title}"`,
    ...(canvas ? { mode: "canvas" } : {}),
    madeInBrowser: true,
  };
}

export const PAGE_TOOLS = {
  edit_blocks: editBlocks,
  update_page: updatePage,
  create_page: createPage,
} as const;
