// Operations that create and change nodes and workspace settings. Each runs in
// one transaction with origin "local" and checks before it writes.
import * as Y from "yjs";
import { assertJournalDate } from "@/content/journal";
import { isNamePart } from "@/content/names";
import { newId } from "@/content/ids";
import { checkCover, checkNoCycle, checkParent, placementKey, requireNode, type Placement } from "./checks";
import { hasNode, getNode } from "./read";
import { transactIndex } from "./tx";
import type { Cover, IndexNode, NodeKind, NodeMode, NodeOrigin, SpecialFolderRole } from "./types";

export interface CreateNodeInput {
  kind?: NodeKind;
  parentId?: string | null;
  title?: string;
  icon?: string;
  /** An explicit order key; else a key after `after`; else after the last sibling. */
  order?: string;
  after?: string;
  origin?: NodeOrigin;
  journalDate?: string;
  mode?: NodeMode;
  cover?: Cover;
  trashedAt?: number;
  trashedWith?: string;
  createdAt?: number;
  updatedAt?: number;
  movedAt?: number;
  userId?: string;
  id?: string;
}

/** The origin as stored: absent when it is the default {by "user", reviewed true}. */
export function storedOrigin(origin: NodeOrigin | undefined): NodeOrigin | undefined {
  if (!origin) return undefined;
  const out: NodeOrigin = { by: origin.by, reviewed: origin.reviewed };
  if (origin.model) out.model = origin.model;
  if (origin.sourceUrl) out.sourceUrl = origin.sourceUrl;
  if (typeof origin.capturedAt === "number" && Number.isFinite(origin.capturedAt)) out.capturedAt = origin.capturedAt;
  const isDefault = out.by === "user" && out.reviewed && Object.keys(out).length === 2;
  return isDefault ? undefined : out;
}

export function createNode(doc: Y.Doc, input: CreateNodeInput): IndexNode {
  const id = input.id ?? newId();
  const kind = input.kind ?? "page";
  const parentId = input.parentId ?? null;
  if (!isNamePart(id)) throw new Error(`Invalid node id: ${id}`);
  if (hasNode(doc, id)) throw new Error(`Node already exists: ${id}`);
  checkParent(doc, parentId, kind, { allowTrashed: input.trashedAt !== undefined });
  if (input.cover) checkCover(input.cover);
  if (input.journalDate !== undefined) assertJournalDate(input.journalDate);
  const order =
    typeof input.order === "string" && input.order !== ""
      ? input.order
      : placementKey(doc, parentId, null, input.after !== undefined ? { after: input.after } : {});
  const now = Date.now();
  const createdAt = input.createdAt ?? now;
  transactIndex(doc, (tx) =>
    tx.add(id, {
      kind,
      title: (input.title ?? "").trim() || undefined,
      icon: input.icon || undefined,
      parentId,
      order,
      movedAt: input.movedAt ?? now,
      origin: storedOrigin(input.origin),
      journalDate: input.journalDate,
      mode: input.mode === "canvas" ? "canvas" : undefined,
      cover: input.cover ? { kind: input.cover.kind, value: input.cover.value, positionY: input.cover.positionY } : undefined,
      trashedAt: input.trashedAt,
      trashedWith: input.trashedAt !== undefined ? input.trashedWith : undefined,
      createdAt,
      createdBy: input.userId || undefined,
      updatedAt: input.updatedAt ?? createdAt,
    }),
  );
  return getNode(doc, id)!;
}

/** Moves a node under `parentId` (null: the root), before or after a sibling or last. */
export function moveNode(doc: Y.Doc, id: string, parentId: string | null, at: Placement = {}): void {
  const node = requireNode(doc, id);
  checkParent(doc, parentId, node.kind);
  checkNoCycle(doc, id, parentId);
  if (at.before === id || at.after === id) throw new Error("Cannot position a node relative to itself");
  const order = placementKey(doc, parentId, id, at);
  const now = Date.now();
  transactIndex(doc, (tx) => tx.set(id, { parentId, order, movedAt: now, updatedAt: now }));
}

function update(doc: Y.Doc, id: string, fields: Record<string, unknown>): void {
  requireNode(doc, id);
  transactIndex(doc, (tx) => tx.set(id, { ...fields, updatedAt: Date.now() }));
}

export function renameNode(doc: Y.Doc, id: string, title: string): void {
  update(doc, id, { title: title.trim() || undefined });
}

export function setNodeIcon(doc: Y.Doc, id: string, icon: string | null | undefined): void {
  update(doc, id, { icon: icon || undefined });
}

export function setNodeCover(doc: Y.Doc, id: string, cover: Cover | null | undefined): void {
  if (cover) checkCover(cover);
  update(doc, id, { cover: cover ? { kind: cover.kind, value: cover.value, positionY: cover.positionY } : undefined });
}

export function setNodeFullWidth(doc: Y.Doc, id: string, flag: boolean): void {
  update(doc, id, { fullWidth: flag ? true : undefined });
}

export function setNodeMode(doc: Y.Doc, id: string, mode: NodeMode | null | undefined): void {
  update(doc, id, { mode: mode === "canvas" ? "canvas" : undefined });
}

export function setEncrypted(doc: Y.Doc, ids: readonly string[], flag: boolean): void {
  for (const id of ids) requireNode(doc, id);
  const now = Date.now();
  transactIndex(doc, (tx) => {
    for (const id of ids) tx.set(id, { encrypted: flag ? true : undefined, updatedAt: now });
  });
}

/** Sets who made a node (the default origin is stored as nothing). */
export function setNodeOrigin(doc: Y.Doc, id: string, origin: NodeOrigin | undefined): void {
  update(doc, id, { origin: storedOrigin(origin) });
}

/** Marks an AI-made or captured node reviewed or not; returns whether it changed. */
export function setReviewed(doc: Y.Doc, id: string, flag: boolean): boolean {
  const node = requireNode(doc, id);
  if (!node.origin || node.origin.reviewed === flag) return false;
  update(doc, id, { origin: storedOrigin({ ...node.origin, reviewed: flag }) });
  return true;
}

const ROLE_KEY: Record<SpecialFolderRole, "inboxFolderId" | "archiveFolderId"> = {
  inbox: "inboxFolderId",
  archive: "archiveFolderId",
};

export function setSpecialFolder(doc: Y.Doc, role: SpecialFolderRole, id: string | null): void {
  if (id !== null && requireNode(doc, id).kind !== "folder") throw new Error(`Not a folder: ${id}`);
  transactIndex(doc, (tx) => tx.setting(ROLE_KEY[role], id ?? undefined));
}

export interface WorkspaceSettingsInput {
  name?: string;
  /** Present as null or undefined: the icon is removed. */
  icon?: string | null;
}

export function setWorkspaceSettings(doc: Y.Doc, input: WorkspaceSettingsInput): void {
  transactIndex(doc, (tx) => {
    if (typeof input.name === "string") tx.setting("name", input.name);
    if ("icon" in input) tx.setting("icon", input.icon || undefined);
  });
}
