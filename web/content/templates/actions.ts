// Template actions: pages from templates and starters, templates from pages,
// copies and deletion. Each opens the documents it needs through the
// workspace's document manager and releases them.
import type * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { pageDocName } from "@/content/names";
import { isEmptyPage, replacePageContent, seedEmptyPage } from "@/content/blocks/pageContent";
import { yDocToTree } from "@/content/blocks/ydoc";
import { markdownToDoc } from "@/content/markdown";
import { createNode, getNode, inboxTarget, setEncrypted, setNodeFullWidth } from "@/content/index-doc";
import { renameNode, setNodeCover, setNodeIcon } from "@/content/index-doc/write";
import type { Cover } from "@/content/index-doc/types";
import { copyBody, fillDate, fillTreeDates, templateDate } from "./body";
import { createPageTemplate, deletePageTemplate, getPageTemplate, UNTITLED_TEMPLATE } from "./records";
import { getStarterTemplate } from "./starters";

interface Handle {
  readonly doc: Y.Doc;
  release(): void;
}

export interface TemplateWorkspace {
  workspaceId: string;
  indexDoc: Y.Doc;
  /** Opens a page document (a page body or a template body) by id. */
  openPage(id: string): Promise<Handle>;
  /** Deletes a stored document by name. */
  deleteDoc?(name: string): Promise<void>;
  /** Whether a page created under the parent is to be encrypted; plain when absent. */
  encryptUnder?(parentId: string | null): boolean;
}

export interface UseTemplateInput {
  /** The parent; the inbox target when absent. */
  parentId?: string | null;
  today?: Date;
  userId?: string;
}

async function withPage<T>(ws: TemplateWorkspace, id: string, fn: (doc: Y.Doc) => T): Promise<T> {
  const handle = await ws.openPage(id);
  try {
    return fn(handle.doc);
  } finally {
    handle.release();
  }
}

interface NewPage {
  title: string;
  icon?: string;
  cover?: Cover;
  fullWidth?: true;
}

function createPageNode(ws: TemplateWorkspace, input: UseTemplateInput, page: NewPage): string {
  const doc = ws.indexDoc;
  const parentId = input.parentId === undefined ? inboxTarget(doc) : input.parentId;
  let id = "";
  doc.transact(() => {
    id = createNode(doc, {
      kind: "page",
      parentId,
      title: page.title,
      ...(page.icon ? { icon: page.icon } : {}),
      ...(page.cover ? { cover: page.cover } : {}),
      ...(input.userId ? { userId: input.userId } : {}),
    }).id;
    if (page.fullWidth) setNodeFullWidth(doc, id, true);
    if (ws.encryptUnder?.(parentId)) setEncrypted(doc, [id], true);
  }, LOCAL);
  return id;
}

/** The body of a template as a tree, or null when it is empty. */
async function templateBody(ws: TemplateWorkspace, templateId: string): Promise<ReturnType<typeof yDocToTree> | null> {
  return withPage(ws, templateId, (doc) => (isEmptyPage(doc) ? null : yDocToTree(doc)));
}

/** Creates a page from a workspace template; returns the page id. */
export async function createPageFromTemplate(ws: TemplateWorkspace, templateId: string, input: UseTemplateInput = {}): Promise<string> {
  const template = getPageTemplate(ws.indexDoc, templateId);
  if (!template) throw new Error(`Unknown page template: ${templateId}`);
  const date = templateDate(input.today);
  const pageId = createPageNode(ws, input, {
    title: fillDate(template.name, date),
    ...(template.icon ? { icon: template.icon } : {}),
    ...(template.cover ? { cover: template.cover } : {}),
    ...(template.fullWidth ? { fullWidth: true as const } : {}),
  });
  const body = await templateBody(ws, templateId);
  await withPage(ws, pageId, (doc) => {
    if (body) replacePageContent(doc, copyBody(body, { date }).tree);
    else seedEmptyPage(doc);
  });
  return pageId;
}

/** Creates a page from a built-in starter; returns the page id. */
export async function createPageFromStarter(ws: TemplateWorkspace, starterId: string, input: UseTemplateInput = {}): Promise<string> {
  const starter = getStarterTemplate(starterId);
  if (!starter) throw new Error(`Unknown starter template: ${starterId}`);
  const date = templateDate(input.today);
  const pageId = createPageNode(ws, input, { title: fillDate(starter.defaultTitle, date), icon: starter.icon });
  await withPage(ws, pageId, (doc) => replacePageContent(doc, fillTreeDates(markdownToDoc(starter.markdown), date)));
  return pageId;
}

/** Copies a starter into the workspace's templates (placeholders kept); returns the template id. */
export async function addStarterToWorkspace(ws: TemplateWorkspace, starterId: string, userId?: string): Promise<string> {
  const starter = getStarterTemplate(starterId);
  if (!starter) throw new Error(`Unknown starter template: ${starterId}`);
  const template = createPageTemplate(ws.indexDoc, {
    name: starter.name,
    description: starter.description,
    icon: starter.icon,
    ...(userId ? { userId } : {}),
  });
  await withPage(ws, template.id, (doc) => replacePageContent(doc, markdownToDoc(starter.markdown)));
  return template.id;
}

/** Fills an empty page from a template; false when nothing was done. */
export async function applyTemplateToPage(ws: TemplateWorkspace, pageId: string, templateId: string, today?: Date): Promise<boolean> {
  const doc = ws.indexDoc;
  const template = getPageTemplate(doc, templateId);
  const node = getNode(doc, pageId);
  if (!template || !node || node.kind !== "page") return false;
  const body = await templateBody(ws, templateId);
  const date = templateDate(today);
  return withPage(ws, pageId, (pageDoc) => {
    if (!isEmptyPage(pageDoc)) return false;
    doc.transact(() => {
      if (node.title === "" && template.name !== "") renameNode(doc, pageId, fillDate(template.name, date));
      if (!node.icon && template.icon) setNodeIcon(doc, pageId, template.icon);
      if (!node.cover && template.cover) setNodeCover(doc, pageId, template.cover);
      if (!node.fullWidth && template.fullWidth) setNodeFullWidth(doc, pageId, true);
    }, LOCAL);
    if (body) replacePageContent(pageDoc, copyBody(body, { date }).tree);
    return true;
  });
}

export interface SavedTemplate {
  templateId: string;
  /** Inline databases left out of the copy. */
  droppedDatabases: number;
}

/** Makes a template of a page (placeholders kept, inline databases left out). */
export async function savePageAsTemplate(ws: TemplateWorkspace, pageId: string, userId?: string, name?: string): Promise<SavedTemplate> {
  const node = getNode(ws.indexDoc, pageId);
  if (!node || node.kind !== "page") throw new Error(`Unknown page: ${pageId}`);
  const copy = await withPage(ws, pageId, (doc) => (isEmptyPage(doc) ? null : copyBody(yDocToTree(doc), { dropDatabases: true })));
  const template = createPageTemplate(ws.indexDoc, {
    name: (name ?? "").trim() || node.title.trim() || UNTITLED_TEMPLATE,
    ...(node.icon ? { icon: node.icon } : {}),
    ...(node.cover ? { cover: node.cover } : {}),
    ...(node.fullWidth ? { fullWidth: true } : {}),
    ...(userId ? { userId } : {}),
  });
  await withPage(ws, template.id, (doc) => {
    if (copy) replacePageContent(doc, copy.tree);
    else seedEmptyPage(doc);
  });
  return { templateId: template.id, droppedDatabases: copy?.droppedDatabases ?? 0 };
}

/** A copy of a template right after it; returns the copy's id. */
export async function duplicatePageTemplate(ws: TemplateWorkspace, templateId: string, userId?: string): Promise<string> {
  const source = getPageTemplate(ws.indexDoc, templateId);
  if (!source) throw new Error(`Unknown template: ${templateId}`);
  const body = await templateBody(ws, templateId);
  const copy = createPageTemplate(ws.indexDoc, {
    name: source.name ? `${source.name} copy` : "Copy",
    after: templateId,
    ...(source.description ? { description: source.description } : {}),
    ...(source.icon ? { icon: source.icon } : {}),
    ...(source.cover ? { cover: source.cover } : {}),
    ...(source.fullWidth ? { fullWidth: true } : {}),
    ...(userId ? { userId } : {}),
  });
  await withPage(ws, copy.id, (doc) => {
    if (body) replacePageContent(doc, copyBody(body).tree);
    else seedEmptyPage(doc);
  });
  return copy.id;
}

/** Removes a template and deletes its body document; true when there was one. */
export async function deleteTemplateAndBody(ws: TemplateWorkspace, templateId: string): Promise<boolean> {
  const existed = deletePageTemplate(ws.indexDoc, templateId);
  await ws.deleteDoc?.(pageDocName(ws.workspaceId, templateId));
  return existed;
}
