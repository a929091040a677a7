// Access to the index document's maps and tolerant reading of their entries.
import * as Y from "yjs";
import { isJournalDate } from "@/content/journal";
import {
  COVER_KINDS,
  type Cover,
  type CoverKind,
  type IndexNode,
  type NodeKind,
  type NodeOrigin,
  type WorkspaceSettings,
} from "./types";

export type NodeMap = Y.Map<unknown>;

export const nodesMap = (doc: Y.Doc): Y.Map<NodeMap> => doc.getMap<NodeMap>("nodes");
export const settingsMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap<unknown>("settings");
/** Page templates by id; their fields and operations belong to the templates module. */
export const templatesMap = (doc: Y.Doc): Y.Map<Y.Map<unknown>> => doc.getMap<Y.Map<unknown>>("templates");

/** The field map of a node, or null when there is none. */
export function nodeEntry(doc: Y.Doc, id: string): NodeMap | null {
  const entry = nodesMap(doc).get(id);
  return entry instanceof Y.Map ? entry : null;
}

const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const nonEmpty = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export function readKind(v: unknown): NodeKind {
  return v === "folder" || v === "database" ? v : "page";
}

export function readParentId(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

function readOrigin(v: unknown): NodeOrigin | undefined {
  if (!v || typeof v !== "object") return undefined;
  const o = v as Record<string, unknown>;
  const by = o.by === "ai" || o.by === "capture" || o.by === "user" ? o.by : "user";
  const origin: NodeOrigin = { by, reviewed: o.reviewed !== false };
  const model = nonEmpty(o.model);
  const sourceUrl = nonEmpty(o.sourceUrl);
  const capturedAt = num(o.capturedAt);
  if (model !== undefined) origin.model = model;
  if (sourceUrl !== undefined) origin.sourceUrl = sourceUrl;
  if (capturedAt !== undefined) origin.capturedAt = capturedAt;
  return origin;
}

export function readCover(v: unknown): Cover | undefined {
  if (!v || typeof v !== "object") return undefined;
  const c = v as Record<string, unknown>;
  if (!COVER_KINDS.includes(c.kind as CoverKind)) return undefined;
  const value = nonEmpty(c.value);
  if (value === undefined) return undefined;
  const y = num(c.positionY);
  return { kind: c.kind as CoverKind, value, positionY: y === undefined ? 50 : Math.min(100, Math.max(0, y)) };
}

export function readNode(id: string, m: NodeMap): IndexNode {
  const node: IndexNode = {
    id,
    kind: readKind(m.get("kind")),
    title: (str(m.get("title")) ?? "").trim(),
    parentId: readParentId(m.get("parentId")),
    order: str(m.get("order")) ?? "",
    movedAt: num(m.get("movedAt")) ?? 0,
    createdAt: num(m.get("createdAt")) ?? 0,
    createdBy: str(m.get("createdBy")) ?? "",
    updatedAt: num(m.get("updatedAt")) ?? 0,
  };
  const icon = nonEmpty(m.get("icon"));
  if (icon !== undefined) node.icon = icon;
  const origin = readOrigin(m.get("origin"));
  if (origin) node.origin = origin;
  const journalDate = m.get("journalDate");
  if (isJournalDate(journalDate)) node.journalDate = journalDate;
  if (m.get("mode") === "canvas") node.mode = "canvas";
  const cover = readCover(m.get("cover"));
  if (cover) node.cover = cover;
  if (m.get("fullWidth") === true) node.fullWidth = true;
  if (m.get("encrypted") === true) node.encrypted = true;
  const trashedAt = num(m.get("trashedAt"));
  if (trashedAt !== undefined) node.trashedAt = trashedAt;
  const trashedWith = nonEmpty(m.get("trashedWith"));
  if (trashedWith !== undefined) node.trashedWith = trashedWith;
  if (m.has("archivedFrom")) node.archivedFrom = readParentId(m.get("archivedFrom"));
  return node;
}

export function readSettings(doc: Y.Doc): WorkspaceSettings {
  const s = settingsMap(doc);
  const out: WorkspaceSettings = { name: str(s.get("name")) ?? "" };
  const icon = nonEmpty(s.get("icon"));
  if (icon !== undefined) out.icon = icon;
  const inbox = nonEmpty(s.get("inboxFolderId"));
  if (inbox !== undefined) out.inboxFolderId = inbox;
  const archive = nonEmpty(s.get("archiveFolderId"));
  if (archive !== undefined) out.archiveFolderId = archive;
  return out;
}
