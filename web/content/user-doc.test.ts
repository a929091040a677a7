import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import {
  dailyTaskSources,
  dailyTasksMap,
  favoriteIds,
  favoritesMap,
  hintShown,
  markHint,
  moveFavorite,
  orderedIds,
  pushRecent,
  pushRecentIcon,
  recentIcons,
  recentIds,
  setAiChatSync,
  aiChatSync,
  setDailyTaskSources,
  setEncryptNewPages,
  setLastOpened,
  lastOpened,
  sidebarMaxDepth,
  stateMap,
  toggleFavorite,
  toggleOrdered,
  setSectionCollapsed,
  collapsedSections,
} from "@/content/user-doc";
import { userDocView } from "@/content/user-doc-view";

describe("favorites and pins", () => {
  it("toggles back to the same map and adds after the greatest key", () => {
    const doc = new Y.Doc();
    const fav = favoritesMap(doc);
    fav.set("old", "a1");
    expect(toggleFavorite(doc, "p")).toBe(true);
    expect((fav.get("p") as string) > "a1").toBe(true);
    expect(toggleFavorite(doc, "p")).toBe(false);
    expect(fav.toJSON()).toEqual({ old: "a1" });
  });

  it("moves before and after anchors, to the end for a missing anchor, ignoring itself", () => {
    const doc = new Y.Doc();
    const fav = favoritesMap(doc);
    for (const id of ["a", "b", "c"]) toggleOrdered(fav, id);
    moveFavorite(doc, "c", { before: "a" });
    expect(favoriteIds(doc)).toEqual(["c", "a", "b"]);
    moveFavorite(doc, "c", { after: "a" });
    expect(favoriteIds(doc)).toEqual(["a", "c", "b"]);
    moveFavorite(doc, "a", { before: "gone" });
    expect(favoriteIds(doc)).toEqual(["c", "b", "a"]);
    const before = fav.toJSON();
    moveFavorite(doc, "b", { before: "b" });
    moveFavorite(doc, "zz", { before: "a" });
    expect(fav.toJSON()).toEqual(before);
  });

  it("spreads a run of equal keys when moving between them", () => {
    const doc = new Y.Doc();
    const fav = favoritesMap(doc);
    fav.set("x", "a0");
    fav.set("y", "a1");
    fav.set("z", "a1");
    fav.set("w", "a3");
    fav.set("m", "a5");
    moveFavorite(doc, "m", { after: "y" });
    expect(favoriteIds(doc)).toEqual(["x", "y", "m", "z", "w"]);
    const keys = ["x", "y", "m", "z", "w"].map((id) => fav.get(id) as string);
    expect(new Set(keys).size).toBe(5);
    expect([...keys].sort()).toEqual(keys);
    expect(fav.get("x")).toBe("a0");
    expect(fav.get("w")).toBe("a3");
  });

  it("orders equal keys by id", () => {
    const m = new Y.Doc().getMap("pins");
    m.set("b", "a0");
    m.set("a", "a0");
    expect(orderedIds(m)).toEqual(["a", "b"]);
  });
});

describe("recent pages and icons", () => {
  it("keeps each id once, newest first, bounded", () => {
    const doc = new Y.Doc();
    pushRecent(doc, "p1");
    pushRecent(doc, "p2");
    pushRecent(doc, "p1");
    expect(recentIds(doc)).toEqual(["p1", "p2"]);
    for (let i = 0; i < 21; i++) pushRecent(doc, `n${i}`);
    expect(recentIds(doc)).toHaveLength(20);
    expect(recentIds(doc)[0]).toBe("n20");
    expect(recentIds(doc)).not.toContain("p1");
    for (let i = 0; i < 30; i++) pushRecentIcon(doc, `i${i}`);
    expect(recentIcons(doc)).toHaveLength(24);
    expect(recentIcons(doc)[23]).toBe("i6");
  });

  it("reads concurrent pushes from two devices as one bounded list", () => {
    const a = new Y.Doc();
    const b = new Y.Doc();
    for (let i = 0; i < 20; i++) pushRecent(a, `a${i}`);
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    pushRecent(a, "x");
    pushRecent(b, "x");
    pushRecent(b, "y");
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    const ids = recentIds(a);
    expect(ids.length).toBeLessThanOrEqual(20);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

describe("personal state", () => {
  it("stores defaults as absent keys and reads out-of-range values as defaults", () => {
    const doc = new Y.Doc();
    const state = stateMap(doc);
    setEncryptNewPages(doc, true);
    setEncryptNewPages(doc, false);
    setAiChatSync(doc, false);
    expect(aiChatSync(doc)).toBe(false);
    setAiChatSync(doc, true);
    setLastOpened(doc, "p");
    expect(lastOpened(doc)).toBe("p");
    setLastOpened(doc, null);
    setSectionCollapsed(doc, "favorites", true);
    expect(collapsedSections(doc)).toEqual({ favorites: true });
    setSectionCollapsed(doc, "favorites", false);
    expect(state.toJSON()).toEqual({});
    state.set("sidebarMaxDepth", 7);
    expect(sidebarMaxDepth(doc)).toBeNull();
    state.set("sidebarMaxDepth", 3);
    expect(sidebarMaxDepth(doc)).toBe(3);
  });

  it("marks hints once", () => {
    const doc = new Y.Doc();
    const spy = vi.fn();
    doc.on("update", spy);
    markHint(doc, "canvasMode");
    markHint(doc, "canvasMode");
    expect(hintShown(doc, "canvasMode")).toBe(true);
    expect(spy).toHaveBeenCalledTimes(1);
  });

  it("normalises daily-task sources, skips no-op writes and removes an empty list", () => {
    const doc = new Y.Doc();
    dailyTasksMap(doc).set("sources", [{ databaseId: "d1", viewId: "" }, 5, { viewId: "v" }, { databaseId: "d2", viewId: "v2" }]);
    expect(dailyTaskSources(doc)).toEqual([{ databaseId: "d1" }, { databaseId: "d2", viewId: "v2" }]);
    setDailyTaskSources(doc, [{ databaseId: "d1" }]);
    const spy = vi.fn();
    doc.on("update", spy);
    setDailyTaskSources(doc, [{ databaseId: "d1", viewId: "" }]);
    expect(spy).not.toHaveBeenCalled();
    setDailyTaskSources(doc, []);
    expect(dailyTasksMap(doc).has("sources")).toBe(false);
  });

  it("writes with origin local", () => {
    const doc = new Y.Doc();
    const origins: unknown[] = [];
    doc.on("afterTransaction", (t: Y.Transaction) => {
      if (t.changed.size) origins.push(t.origin);
    });
    toggleFavorite(doc, "p");
    pushRecent(doc, "p");
    setLastOpened(doc, "p");
    expect(origins).toEqual(["local", "local", "local"]);
  });
});

describe("user document view", () => {
  it("publishes lists only when they change and tells per-id listeners about their own keys", () => {
    const doc = new Y.Doc();
    const view = userDocView(doc);
    expect(userDocView(doc)).toBe(view);
    expect(view.isFavorite("p")).toBe(view.isFavorite("p"));
    const onList = vi.fn();
    const onP = vi.fn();
    const onQ = vi.fn();
    view.favorites.subscribe(onList);
    view.isFavorite("p").subscribe(onP);
    view.isFavorite("q").subscribe(onQ);
    toggleFavorite(doc, "p");
    expect(view.favorites.get()).toEqual(["p"]);
    expect(view.isFavorite("p").get()).toBe(true);
    expect(onList).toHaveBeenCalledTimes(1);
    expect(onP).toHaveBeenCalledTimes(1);
    expect(onQ).not.toHaveBeenCalled();
    const list = view.favorites.get();
    favoritesMap(doc).set("p", "b0"); // a new key, same order
    expect(view.favorites.get()).toBe(list);
    expect(onList).toHaveBeenCalledTimes(1);
    expect(onP).toHaveBeenCalledTimes(1);
  });

  it("counts expansion changes", () => {
    const doc = new Y.Doc();
    const view = userDocView(doc);
    const start = view.expansionVersion.get();
    const onA = vi.fn();
    view.isExpanded("a").subscribe(onA);
    doc.getMap("expanded").set("a", true);
    doc.getMap("expanded").set("b", true);
    expect(view.expansionVersion.get()).toBe(start + 2);
    expect(view.isExpanded("a").get()).toBe(true);
    expect(onA).toHaveBeenCalledTimes(1);
  });
});
