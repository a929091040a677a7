import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, trashNode } from "@/content/index-doc";
import { DEFAULT_VIEW, folderCounts, listingGroups, parseView, type ListingView } from "./listing-model";

const NOW = new Date(2025, 2, 20, 15);
const at = (daysAgo: number) => NOW.getTime() - daysAgo * 86_400_000;

function workspace() {
  const d = new Y.Doc();
  createNode(d, { id: "fold", kind: "folder", title: "Work", createdAt: at(40) });
  createNode(d, { id: "sub", kind: "folder", parentId: "fold", title: "Sub", createdAt: at(1) });
  createNode(d, { id: "beta", parentId: "fold", title: "beta", createdAt: at(3), updatedAt: at(0) });
  createNode(d, { id: "alpha", title: "Alpha", createdAt: at(0), updatedAt: at(10) });
  createNode(d, { id: "draw", title: "Drawing", mode: "canvas", createdAt: at(30), updatedAt: at(1) });
  createNode(d, { id: "db", kind: "database", title: "Tasks", createdAt: at(2), updatedAt: at(2) });
  createNode(d, { id: "row", parentId: "db", title: "A row", updatedAt: at(0) });
  createNode(d, { id: "gone", title: "Gone" });
  trashNode(d, "gone");
  return d;
}

const ids = (d: Y.Doc, folder: string | null, view: Partial<ListingView> = {}, filter = { types: [], text: "" }) =>
  listingGroups(d, folder, { ...DEFAULT_VIEW, ...view }, filter, { now: NOW, locale: "en-US" }).map((g) => [g.label, g.runs.map((r) => r.map((n) => n.id))]);

describe("listing contents", () => {
  it("lists every page and database on All pages, never a row, a folder or a trashed node", () => {
    expect(ids(workspace(), null)).toEqual([[null, [["beta", "draw", "db", "alpha"]]]]);
  });

  it("lists a folder's direct items with folders first, in runs of their own", () => {
    expect(ids(workspace(), "fold")).toEqual([[null, [["sub"], ["beta"]]]]);
    expect(folderCounts(workspace()).get("fold")).toBe(2);
  });

  it.each<[string, Partial<ListingView>, unknown]>([
    ["by title", { sort: "title" }, [[null, [["alpha", "beta", "draw", "db"]]]]],
    ["by creation", { sort: "created" }, [[null, [["alpha", "db", "beta", "draw"]]]]],
    [
      "by type",
      { group: "type" },
      [
        ["Databases", [["db"]]],
        ["Pages", [["beta", "alpha"]]],
        ["Canvases", [["draw"]]],
      ],
    ],
    // Sorting by title groups dates by the last update.
    [
      "by date under a title sort",
      { group: "date", sort: "title" },
      [
        ["Today", [["beta"]]],
        ["Yesterday", [["draw"]]],
        ["This week", [["db"]]],
        ["This month", [["alpha"]]],
      ],
    ],
    [
      "by creation date",
      { group: "date", sort: "created" },
      [
        ["Today", [["alpha"]]],
        ["This week", [["db", "beta"]]],
        ["Earlier", [["draw"]]],
      ],
    ],
  ])("sorts and groups %s", (_n, view, expected) => expect(ids(workspace(), null, view)).toEqual(expected));

  it("filters by type and by title, ignoring case", () => {
    expect(ids(workspace(), null, {}, { types: ["canvas", "database"] as never, text: "" })).toEqual([[null, [["draw", "db"]]]]);
    expect(ids(workspace(), null, {}, { types: [], text: "BET" })).toEqual([[null, [["beta"]]]]);
    expect(ids(workspace(), null, {}, { types: [], text: "nothing" })).toEqual([]);
  });
});

describe("listing view settings", () => {
  it.each([
    ["nothing stored", null, DEFAULT_VIEW],
    ["not JSON", "{", DEFAULT_VIEW],
    ["another version", JSON.stringify({ v: 2, layout: "cards" }), DEFAULT_VIEW],
    ["an unknown layout", JSON.stringify({ v: 1, layout: "grid", sort: "title" }), { ...DEFAULT_VIEW, sort: "title" }],
    ["a full view", JSON.stringify({ v: 1, layout: "cards", group: "date", sort: "created" }), { layout: "cards", group: "date", sort: "created" }],
  ])("reads %s", (_n, text, view) => expect(parseView(text)).toEqual(view));
});
