// What the search index needs to know of each page from the workspace tree:
// its title, whether it lies in the trash or under the archive folder, and
// when it last changed.

import * as Y from "yjs";
import { nodesMap, readKind, readParentId, readSettings } from "@/content/index-doc/maps";

export interface PageMeta {
  title: string;
  trashed: boolean;
  archived: boolean;
  updatedAt: number;
  /** End-to-end encrypted: only the title is indexed. */
  encrypted?: boolean;
}

interface RawNode {
  kind: string;
  title: string;
  parentId: string | null;
  trashed: boolean;
  updatedAt: number;
  encrypted: boolean;
}

function readRaw(entry: Y.Map<unknown>): RawNode {
  const title = entry.get("title");
  const updatedAt = entry.get("updatedAt");
  const trashedAt = entry.get("trashedAt");
  return {
    kind: readKind(entry.get("kind")),
    title: typeof title === "string" ? title.trim() : "",
    parentId: readParentId(entry.get("parentId")),
    trashed: typeof trashedAt === "number" && Number.isFinite(trashedAt),
    updatedAt: typeof updatedAt === "number" && Number.isFinite(updatedAt) ? updatedAt : 0,
    encrypted: entry.get("encrypted") === true,
  };
}

/** The archive folder setting of the workspace, or null. */
export function archiveFolderOf(doc: Y.Doc): string | null {
  return readSettings(doc).archiveFolderId ?? null;
}

/** The metadata of every page node of the index document. */
export function pageMetadata(doc: Y.Doc): Map<string, PageMeta> {
  const nodes = new Map<string, RawNode>();
  nodesMap(doc).forEach((entry, id) => {
    if (entry instanceof Y.Map) nodes.set(id, readRaw(entry));
  });
  const archive = archiveFolderOf(doc);
  const out = new Map<string, PageMeta>();
  for (const [id, node] of nodes) {
    if (node.kind !== "page") continue;
    let trashed = false;
    let archived = false;
    const seen = new Set<string>();
    let at: RawNode | undefined = node;
    let atId = id;
    // Walk up to the root; a cycle in the parent chain ends the walk.
    while (at && !seen.has(atId)) {
      seen.add(atId);
      if (at.trashed) trashed = true;
      if (archive !== null && at.parentId === archive) archived = true;
      if (at.parentId === null) break;
      atId = at.parentId;
      at = nodes.get(atId);
    }
    out.set(id, { title: node.title, trashed, archived, updatedAt: node.updatedAt, ...(node.encrypted ? { encrypted: true } : {}) });
  }
  return out;
}

export function sameMeta(a: PageMeta | undefined, b: PageMeta | undefined): boolean {
  if (!a || !b) return a === b;
  return a.title === b.title && a.trashed === b.trashed && a.archived === b.archived && a.updatedAt === b.updatedAt && !a.encrypted === !b.encrypted;
}
