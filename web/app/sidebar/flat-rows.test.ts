import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, trashNode } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { nodesMap } from "@/content/index-doc/maps";
import { isExpanded, setExpanded } from "@/content/user-doc";
import { getIndexView } from "@/app/shell/index-view";
import { flatRowsOf } from "./flat-rows";
import { visibleRows } from "./visible-rows";

/**
 * Open and closed folders at several depths, a long folder (places looked up
 * by a map), a database whose rows stay out, a trashed open folder, a root
 * journal day, an open folder without children, a loop of two nodes and an
 * expanded id of no node.
 */
function workspace() {
  const index = new Y.Doc();
  const user = new Y.Doc();
  const folder = (id: string, parentId: string | null = null) => createNode(index, { id, kind: "folder", parentId, title: id });
  const page = (id: string, parentId: string | null = null) => createNode(index, { id, parentId, title: id });
  folder("a");
  page("a1", "a");
  folder("a2", "a");
  page("a2x", "a2");
  folder("a3", "a");
  folder("a3a", "a3");
  page("a3a1", "a3a");
  page("a3b", "a3");
  folder("long");
  for (let i = 0; i < 40; i++) page(`long${String(i).padStart(2, "0")}`, "long");
  folder("long17x", "long");
  page("long17x-child", "long17x");
  createNode(index, { id: "db", kind: "database" });
  page("row", "db");
  page("row-child", "row");
  folder("gone");
  page("gone1", "gone");
  trashNode(index, "gone");
  createNode(index, { id: journalId("2025-01-02"), journalDate: "2025-01-02" });
  page("jchild", journalId("2025-01-02"));
  folder("empty");
  // A loop as concurrent moves can leave it.
  page("l1");
  page("l2");
  nodesMap(index).get("l1")!.set("parentId", "l2");
  nodesMap(index).get("l2")!.set("parentId", "l1");
  page("p");
  return { index, user };
}

const ALL = ["a", "a2", "a3", "a3a", "long", "long17x", "db", "row", "gone", journalId("2025-01-02"), "empty", "l1", "l2", "nothing"];

describe("flat rows", () => {
  it.each([
    ["nothing open", []],
    ["everything open", ALL],
    ["an open row under a closed one stays hidden", ["a3a", "long17x"]],
    ["nested open rows", ["a", "a3", "a3a", "long", "long17x"]],
    ["open rows after a long open folder", ["long", "a", "a2"]],
  ])("match the full flattening: %s", (_name, open) => {
    const w = workspace();
    for (const id of open) setExpanded(w.user, id, true);
    for (const topLevelOnly of [false, true]) {
      const expected = visibleRows(getIndexView(w.index), (id) => isExpanded(w.user, id), { topLevelOnly });
      const rows = flatRowsOf(w.index, w.user, topLevelOnly);
      expect(rows.length).toBe(expected.length);
      expect(Array.from({ length: rows.length }, (_, i) => rows.at(i))).toEqual(expected);
      expect(rows.toArray()).toEqual(expected);
      expect(expected.map((r) => rows.indexOf(r.id))).toEqual(expected.map((_, i) => i));
      const shown = new Set(expected.map((r) => r.id));
      const hidden = ["a2x", "a3a1", "long17x-child", "row", "row-child", "gone", "gone1", journalId("2025-01-02"), "jchild", "l1", "l2", "nothing"];
      expect(hidden.filter((id) => !shown.has(id)).map((id) => rows.indexOf(id))).toEqual(hidden.filter((id) => !shown.has(id)).map(() => -1));
      expect([rows.at(-1), rows.at(rows.length)]).toEqual([undefined, undefined]);
    }
  });
});
