// The user document: one user's own state in one workspace (favorites, pins,
// open sidebar entries, recent pages and icons, last page, hints, personal
// switches and daily-task sources). Every write runs in one transaction with
// origin "local"; a default value is stored as an absent key.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { compareKeys, keyBetween, keysBetween } from "@/content/order";

export const RECENT_LIMIT = 20;
export const RECENT_ICONS_LIMIT = 24;

export type OrderedMap = Y.Map<unknown>;

export const favoritesMap = (doc: Y.Doc): OrderedMap => doc.getMap("favorites");
export const pinsMap = (doc: Y.Doc): OrderedMap => doc.getMap("pins");
export const expandedMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap("expanded");
export const recentArray = (doc: Y.Doc): Y.Array<unknown> => doc.getArray("recent");
export const recentIconsArray = (doc: Y.Doc): Y.Array<unknown> => doc.getArray("recentIcons");
export const stateMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap("state");
export const hintsMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap("hints");
export const dailyTasksMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap("dailyTasks");

function transact(type: Y.AbstractType<any>, fn: () => void): void {
  if (type.doc) type.doc.transact(fn, LOCAL);
  else fn();
}

function same(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/** Sets a key, or removes it for undefined; writes nothing when unchanged. */
function put(map: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined) {
    if (map.has(key)) transact(map, () => map.delete(key));
  } else if (!map.has(key) || !same(map.get(key), value)) {
    transact(map, () => map.set(key, value));
  }
}

// ---- Favorites and pins: id to order key --------------------------------------

interface Entry {
  id: string;
  key: string;
}

function sortedEntries(map: OrderedMap): Entry[] {
  const out: Entry[] = [];
  map.forEach((v, id) => out.push({ id, key: typeof v === "string" ? v : "" }));
  return out.sort((x, y) => compareKeys(x.key, y.key) || compareKeys(x.id, y.id));
}

/** The ids sorted by key, then id. */
export function orderedIds(map: OrderedMap): string[] {
  return sortedEntries(map).map((e) => e.id);
}

/** Removes the id when present, else adds it after the greatest key. Returns whether it was added. */
export function toggleOrdered(map: OrderedMap, id: string): boolean {
  if (map.has(id)) {
    transact(map, () => map.delete(id));
    return false;
  }
  const entries = sortedEntries(map);
  const last = entries[entries.length - 1];
  transact(map, () => map.set(id, keyBetween(last?.key ?? null, null)));
  return true;
}

export type OrderedAnchor = { before: string } | { after: string };

/** Moves an id before or after another entry (to the end when the anchor is missing). */
export function moveOrdered(map: OrderedMap, id: string, at: OrderedAnchor): void {
  const anchor = "before" in at ? at.before : at.after;
  if (!map.has(id) || anchor === id) return;
  const entries = sortedEntries(map).filter((e) => e.id !== id);
  const a = entries.findIndex((e) => e.id === anchor);
  const target = a < 0 ? entries.length : "before" in at ? a : a + 1;
  transact(map, () => {
    let left = entries[target - 1];
    let right = entries[target];
    if (left && right && !(left.key < right.key)) {
      // Two devices made the same key: spread the whole run of that key anew.
      const shared = left.key;
      let lo = target - 1;
      let hi = target;
      while (lo > 0 && entries[lo - 1].key === shared) lo--;
      while (hi < entries.length - 1 && entries[hi + 1].key === shared) hi++;
      const fresh = keysBetween(entries[lo - 1]?.key ?? null, entries[hi + 1]?.key ?? null, hi - lo + 1);
      for (let i = lo; i <= hi; i++) {
        entries[i] = { id: entries[i].id, key: fresh[i - lo] };
        map.set(entries[i].id, entries[i].key);
      }
      left = entries[target - 1];
      right = entries[target];
    }
    map.set(id, keyBetween(left?.key ?? null, right?.key ?? null));
  });
}

export const favoriteIds = (doc: Y.Doc): string[] => orderedIds(favoritesMap(doc));
export const pinIds = (doc: Y.Doc): string[] => orderedIds(pinsMap(doc));
export const isFavorite = (doc: Y.Doc, id: string): boolean => favoritesMap(doc).has(id);
export const isPinned = (doc: Y.Doc, id: string): boolean => pinsMap(doc).has(id);
export const toggleFavorite = (doc: Y.Doc, id: string): boolean => toggleOrdered(favoritesMap(doc), id);
export const togglePin = (doc: Y.Doc, id: string): boolean => toggleOrdered(pinsMap(doc), id);
export const moveFavorite = (doc: Y.Doc, id: string, at: OrderedAnchor): void => moveOrdered(favoritesMap(doc), id, at);
export const movePin = (doc: Y.Doc, id: string, at: OrderedAnchor): void => moveOrdered(pinsMap(doc), id, at);

/** The anchor for dropping an entry at position n of the list as shown: the entry now at n, or after the last. */
export function anchorForPosition(ids: readonly string[], n: number): OrderedAnchor | null {
  if (ids.length === 0) return null;
  return n < ids.length ? { before: ids[Math.max(0, n)] } : { after: ids[ids.length - 1] };
}

// ---- Expanded sidebar entries -------------------------------------------------

export function setExpanded(doc: Y.Doc, id: string, flag: boolean): void {
  put(expandedMap(doc), id, flag ? true : undefined);
}

export function isExpanded(doc: Y.Doc, id: string): boolean {
  return expandedMap(doc).get(id) === true;
}

// ---- Recent pages and icons -------------------------------------------------

function pushBounded(arr: Y.Array<unknown>, value: string, limit: number): void {
  transact(arr, () => {
    const items = arr.toArray();
    for (let i = items.length - 1; i >= 0; i--) if (items[i] === value) arr.delete(i, 1);
    arr.insert(0, [value]);
    if (arr.length > limit) arr.delete(limit, arr.length - limit);
  });
}

function readBounded(arr: Y.Array<unknown>, limit: number): string[] {
  const out: string[] = [];
  for (const v of arr.toArray()) {
    if (typeof v === "string" && v !== "" && !out.includes(v)) out.push(v);
    if (out.length === limit) break;
  }
  return out;
}

/** Puts a page or database first among the recent ones (each once, at most 20). */
export function pushRecent(doc: Y.Doc, id: string): void {
  pushBounded(recentArray(doc), id, RECENT_LIMIT);
}

export function recentIds(doc: Y.Doc): string[] {
  return readBounded(recentArray(doc), RECENT_LIMIT);
}

/** Puts an icon first among the recently picked ones (each once, at most 24). */
export function pushRecentIcon(doc: Y.Doc, icon: string): void {
  pushBounded(recentIconsArray(doc), icon, RECENT_ICONS_LIMIT);
}

export function recentIcons(doc: Y.Doc): string[] {
  return readBounded(recentIconsArray(doc), RECENT_ICONS_LIMIT);
}

// ---- Personal switches ------------------------------------------------------

export type SidebarDepth = 2 | 3 | 4 | 5;

export interface UserState {
  lastOpened: string | null;
  encryptNewPages: boolean;
  collapsedSections: Record<string, true>;
  sidebarMaxDepth: SidebarDepth | null;
  aiChatSync: boolean;
  aiReviewBanner: boolean;
}

export function lastOpened(doc: Y.Doc): string | null {
  const v = stateMap(doc).get("lastOpened");
  return typeof v === "string" && v !== "" ? v : null;
}

export function setLastOpened(doc: Y.Doc, id: string | null): void {
  put(stateMap(doc), "lastOpened", id || undefined);
}

export function encryptNewPages(doc: Y.Doc): boolean {
  return stateMap(doc).get("encryptNewPages") === true;
}

export function setEncryptNewPages(doc: Y.Doc, flag: boolean): void {
  put(stateMap(doc), "encryptNewPages", flag ? true : undefined);
}

export function collapsedSections(doc: Y.Doc): Record<string, true> {
  const v = stateMap(doc).get("collapsedSections");
  const out: Record<string, true> = {};
  if (v && typeof v === "object" && !Array.isArray(v)) {
    for (const [k, flag] of Object.entries(v)) if (flag === true) out[k] = true;
  }
  return out;
}

export function isSectionCollapsed(doc: Y.Doc, section: string): boolean {
  return collapsedSections(doc)[section] === true;
}

export function setSectionCollapsed(doc: Y.Doc, section: string, flag: boolean): void {
  const next = collapsedSections(doc);
  if (flag) next[section] = true;
  else delete next[section];
  put(stateMap(doc), "collapsedSections", Object.keys(next).length ? next : undefined);
}

export function sidebarMaxDepth(doc: Y.Doc): SidebarDepth | null {
  const v = stateMap(doc).get("sidebarMaxDepth");
  return v === 2 || v === 3 || v === 4 || v === 5 ? v : null;
}

export function setSidebarMaxDepth(doc: Y.Doc, depth: SidebarDepth | null): void {
  const ok = depth === 2 || depth === 3 || depth === 4 || depth === 5;
  put(stateMap(doc), "sidebarMaxDepth", ok ? depth : undefined);
}

export function aiChatSync(doc: Y.Doc): boolean {
  return stateMap(doc).get("aiChatSync") !== false;
}

export function setAiChatSync(doc: Y.Doc, flag: boolean): void {
  put(stateMap(doc), "aiChatSync", flag ? undefined : false);
}

export function aiReviewBanner(doc: Y.Doc): boolean {
  return stateMap(doc).get("aiReviewBanner") === true;
}

export function setAiReviewBanner(doc: Y.Doc, flag: boolean): void {
  put(stateMap(doc), "aiReviewBanner", flag ? true : undefined);
}

export function readUserState(doc: Y.Doc): UserState {
  return {
    lastOpened: lastOpened(doc),
    encryptNewPages: encryptNewPages(doc),
    collapsedSections: collapsedSections(doc),
    sidebarMaxDepth: sidebarMaxDepth(doc),
    aiChatSync: aiChatSync(doc),
    aiReviewBanner: aiReviewBanner(doc),
  };
}

// ---- Hints --------------------------------------------------------------------

export function markHint(doc: Y.Doc, name: string): void {
  put(hintsMap(doc), name, true);
}

export function hintShown(doc: Y.Doc, name: string): boolean {
  return hintsMap(doc).get(name) === true;
}

// ---- Daily-task sources -------------------------------------------------------

export interface DailyTaskSource {
  databaseId: string;
  viewId?: string;
}

/** Keeps records with a database id, dropping an empty view id. */
export function normaliseDailyTaskSources(list: unknown): DailyTaskSource[] {
  if (!Array.isArray(list)) return [];
  const out: DailyTaskSource[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    const { databaseId, viewId } = item as Record<string, unknown>;
    if (typeof databaseId !== "string" || databaseId === "") continue;
    out.push(typeof viewId === "string" && viewId !== "" ? { databaseId, viewId } : { databaseId });
  }
  return out;
}

export function dailyTaskSources(doc: Y.Doc): DailyTaskSource[] {
  return normaliseDailyTaskSources(dailyTasksMap(doc).get("sources"));
}

export function setDailyTaskSources(doc: Y.Doc, list: readonly DailyTaskSource[]): void {
  const next = normaliseDailyTaskSources(list);
  const map = dailyTasksMap(doc);
  if (next.length === 0) {
    put(map, "sources", undefined);
    return;
  }
  if (map.has("sources") && same(dailyTaskSources(doc), next)) return;
  put(map, "sources", next);
}
