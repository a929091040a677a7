// What a folder listing or "All pages" shows: its view settings as stored
// on this device, and the filtered, sorted and grouped items.
import type * as Y from "yjs";
import { isDatabaseRow, listNodes, nodeTitle, type IndexNode } from "@/content/index-doc";
import { formatLocale } from "@/app/format/locale";

export type ListingLayout = "list" | "cards";
export type ListingGroup = "none" | "type" | "date";
export type ListingSort = "updated" | "created" | "title";
export type ItemType = "folder" | "database" | "page" | "canvas";

export interface ListingView {
  layout: ListingLayout;
  group: ListingGroup;
  sort: ListingSort;
}

export const DEFAULT_VIEW: ListingView = { layout: "list", group: "none", sort: "updated" };
export const ITEM_TYPES: readonly ItemType[] = ["folder", "database", "page", "canvas"];
export const TYPE_LABELS: Record<ItemType, string> = { folder: "Folders", database: "Databases", page: "Pages", canvas: "Canvases" };

const LAYOUTS: readonly string[] = ["list", "cards"];
const GROUPS: readonly string[] = ["none", "type", "date"];
const SORTS: readonly string[] = ["updated", "created", "title"];

export const viewKey = (workspaceId: string, folderId: string | null) => `norvane:folder-view:${workspaceId}:${folderId ?? "all"}`;

/** A stored view; anything unreadable or out of range reads as the default for that field. */
export function parseView(text: string | null): ListingView {
  let v: unknown;
  try {
    v = text ? JSON.parse(text) : null;
  } catch {
    return DEFAULT_VIEW;
  }
  if (!v || typeof v !== "object" || (v as { v?: unknown }).v !== 1) return DEFAULT_VIEW;
  const r = v as Record<string, unknown>;
  const pick = <T extends string>(value: unknown, allowed: readonly string[], dflt: T): T =>
    typeof value === "string" && allowed.includes(value) ? (value as T) : dflt;
  return {
    layout: pick(r.layout, LAYOUTS, DEFAULT_VIEW.layout),
    group: pick(r.group, GROUPS, DEFAULT_VIEW.group),
    sort: pick(r.sort, SORTS, DEFAULT_VIEW.sort),
  };
}

export const serializeView = (view: ListingView) => JSON.stringify({ v: 1, ...view });

export const itemType = (n: IndexNode): ItemType => (n.kind === "page" ? (n.mode === "canvas" ? "canvas" : "page") : n.kind);

export interface ListingFilter {
  types: readonly ItemType[];
  text: string;
}

export interface ListingGroupOut {
  label: string | null;
  /** Runs of folders and of other items, in order; a card row never mixes them. */
  runs: IndexNode[][];
  count: number;
}

/** Folders, pages and databases outside the trash, without database rows. */
function candidates(indexDoc: Y.Doc): IndexNode[] {
  // A node is in the trash when it or an ancestor was trashed.
  const all = listNodes(indexDoc);
  const byId = new Map(all.map((n) => [n.id, n]));
  const trashed = (n: IndexNode): boolean => {
    const seen = new Set<string>();
    for (let cur: IndexNode | undefined = n; cur && !seen.has(cur.id); cur = cur.parentId ? byId.get(cur.parentId) : undefined) {
      if (cur.trashedAt !== undefined) return true;
      seen.add(cur.id);
    }
    return false;
  };
  return all.filter((n) => !trashed(n) && !isDatabaseRow(indexDoc, n.id));
}

/** How many listed items each folder holds directly. */
export function folderCounts(indexDoc: Y.Doc): Map<string, number> {
  const out = new Map<string, number>();
  for (const n of candidates(indexDoc)) if (n.parentId) out.set(n.parentId, (out.get(n.parentId) ?? 0) + 1);
  return out;
}

const DAY = 86_400_000;

function dateGroup(at: number, now: Date): string {
  const startOfDay = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  if (at >= startOfDay) return "Today";
  if (at >= startOfDay - DAY) return "Yesterday";
  if (at >= startOfDay - 6 * DAY) return "This week";
  if (at >= new Date(now.getFullYear(), now.getMonth(), 1).getTime()) return "This month";
  return "Earlier";
}
const DATE_GROUPS = ["Today", "Yesterday", "This week", "This month", "Earlier"];

function runsOf(items: IndexNode[]): IndexNode[][] {
  const runs: IndexNode[][] = [];
  for (const n of items) {
    const last = runs[runs.length - 1];
    if (last && (last[0].kind === "folder") === (n.kind === "folder")) last.push(n);
    else runs.push([n]);
  }
  return runs;
}

export function listingGroups(
  indexDoc: Y.Doc,
  folderId: string | null,
  view: ListingView,
  filter: ListingFilter,
  options: { locale?: string; now?: Date } = {},
): ListingGroupOut[] {
  const locale = options.locale;
  const title = (n: IndexNode) => nodeTitle(n, locale);
  const needle = filter.text.trim().toLowerCase();
  let items = candidates(indexDoc).filter((n) => (folderId === null ? n.kind !== "folder" : n.parentId === folderId));
  if (filter.types.length > 0) items = items.filter((n) => filter.types.includes(itemType(n)));
  if (needle) items = items.filter((n) => title(n).toLowerCase().includes(needle));

  const collator = new Intl.Collator(formatLocale(locale));
  const byId = (a: IndexNode, b: IndexNode) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const compare =
    view.sort === "title"
      ? (a: IndexNode, b: IndexNode) => collator.compare(title(a), title(b)) || byId(a, b)
      : view.sort === "created"
        ? (a: IndexNode, b: IndexNode) => b.createdAt - a.createdAt || byId(a, b)
        : (a: IndexNode, b: IndexNode) => b.updatedAt - a.updatedAt || byId(a, b);
  items.sort(compare);

  const make = (label: string | null, list: IndexNode[]): ListingGroupOut => ({ label, runs: runsOf(list), count: list.length });
  if (view.group === "none") {
    if (items.length === 0) return [];
    return [make(null, [...items.filter((n) => n.kind === "folder"), ...items.filter((n) => n.kind !== "folder")])];
  }
  if (view.group === "type") {
    return ITEM_TYPES.map((t) => make(TYPE_LABELS[t], items.filter((n) => itemType(n) === t))).filter((g) => g.count > 0);
  }
  const now = options.now ?? new Date();
  const stamp = (n: IndexNode) => (view.sort === "created" ? n.createdAt : n.updatedAt);
  return DATE_GROUPS.map((label) => make(label, items.filter((n) => dateGroup(stamp(n), now) === label))).filter((g) => g.count > 0);
}
