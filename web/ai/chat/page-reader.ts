// Reads a workspace page as Markdown for the model, and saves an answer as a note.
import type * as Y from "yjs";
import { ancestorsOf, createNode, getNode, inboxTarget, isInTrash } from "@/content/index-doc";
import { replacePageContent } from "@/content/blocks/pageContent";
import { yDocToTree } from "@/content/blocks/ydoc";
import { docToMarkdown, markdownToDoc } from "@/content/markdown";
import { setExpanded } from "@/content/user-doc";
import type { DocManager } from "@/sync/doc-manager";
import type { ReadPage } from "@/ai/chat/types";

export const PAGE_CONTENT_MAX = 16000;

/** Whether the assistant may read the node at all (a live, unencrypted page). */
export function readablePage(indexDoc: Y.Doc, id: string): boolean {
  const node = getNode(indexDoc, id);
  return !!node && node.kind === "page" && !node.encrypted && !isInTrash(indexDoc, id);
}

export function pageReader(indexDoc: Y.Doc, docs: DocManager) {
  return async (id: string): Promise<ReadPage | null> => {
    if (!readablePage(indexDoc, id)) return null;
    const node = getNode(indexDoc, id)!;
    const title = node.title || "Untitled";
    const handle = await docs.openPage(id);
    try {
      const markdown = docToMarkdown(yDocToTree(handle.doc));
      const truncated = markdown.length > PAGE_CONTENT_MAX;
      return {
        id,
        title,
        path: [...ancestorsOf(indexDoc, id).map((a) => a.title || "Untitled"), title],
        content: truncated ? markdown.slice(0, PAGE_CONTENT_MAX) : markdown,
        truncated,
      };
    } finally {
      handle.release();
    }
  };
}

/** The note title of an answer: its first line without Markdown marks. */
export function noteTitle(markdown: string): string {
  for (const raw of markdown.split("\n")) {
    let line = raw.trim();
    if (!line) continue;
    line = line
      .replace(/^#{1,6}\s+/, "")
      .replace(/\[\[([^\]|]+)(?:\|([^\]]*))?\]\]/g, (_m, id: string, title?: string) => (title?.trim() ? title.trim() : id.trim()))
      .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
      .replace(/[*_`~]/g, "")
      .trim();
    if (!line) continue;
    return line.length > 80 ? line.slice(0, 77) + "…" : line;
  }
  return "AI note";
}

export interface SavedNote {
  pageId: string;
  inInbox: boolean;
}

export async function saveAnswerAsNote(
  ws: { indexDoc: Y.Doc; userDoc: Y.Doc; docs: DocManager; userId: string },
  markdown: string,
  model: string | undefined,
): Promise<SavedNote> {
  const inbox = inboxTarget(ws.indexDoc);
  const node = createNode(ws.indexDoc, {
    kind: "page",
    parentId: inbox,
    title: noteTitle(markdown),
    origin: { by: "ai", reviewed: false, ...(model ? { model } : {}) },
    userId: ws.userId,
  });
  if (inbox) setExpanded(ws.userDoc, inbox, true);
  const handle = await ws.docs.openPage(node.id);
  try {
    replacePageContent(handle.doc, markdownToDoc(markdown));
  } finally {
    handle.release();
  }
  return { pageId: node.id, inInbox: !!inbox };
}
