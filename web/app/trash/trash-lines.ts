// What the Trash screen shows for each trashed item, and its confirmations.
import type * as Y from "yjs";
import { getNode, isDatabaseRow, nodeTextPath, nodeTitle, trashItems, UNTITLED, type IndexNode } from "@/content/index-doc";
import { formatLocale } from "@/app/format/locale";

export interface TrashLine {
  node: IndexNode;
  title: string;
  untitled: boolean;
  detail: string;
}

const trashedDate = (at: number, locale?: string) =>
  new Intl.DateTimeFormat(formatLocale(locale), { day: "numeric", month: "short", year: "numeric" }).format(new Date(at));

/** The heads of the trash, newest first, with their detail lines. */
export function trashLines(indexDoc: Y.Doc, locale?: string): TrashLine[] {
  return trashItems(indexDoc).map((node) => {
    const parts: string[] = [];
    if (node.parentId !== null && isDatabaseRow(indexDoc, node.id)) {
      parts.push(`In ${getNode(indexDoc, node.parentId)?.title || UNTITLED}`);
    } else {
      const path = nodeTextPath(indexDoc, node.id);
      if (path) parts.push(`From ${path}`);
    }
    parts.push(`Trashed ${trashedDate(node.trashedAt ?? 0, locale)}`);
    return { node, title: nodeTitle(node, locale), untitled: !node.title && !node.journalDate, detail: parts.join(" · ") };
  });
}

const SERVER_TAIL = " will be deleted from this device now, and from the server after 30 days. This can't be undone.";

export function emptyTrashText(count: number, onServer: boolean): string {
  const items = count === 1 ? "1 item" : `${count} items`;
  return onServer
    ? `${items} and everything inside${SERVER_TAIL}`
    : `${items} and everything inside will be deleted from this device. This can't be undone.`;
}

export function deleteForeverTitle(title: string): string {
  return `Delete “${title || UNTITLED}” forever?`;
}

export function deleteForeverText(onServer: boolean): string {
  return onServer
    ? `It and everything inside it${SERVER_TAIL}`
    : "It and everything inside it will be removed from this device. This can't be undone.";
}
