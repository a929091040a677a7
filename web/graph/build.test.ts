import { describe, expect, it } from "vitest";
import { buildGraph, neighbourhood } from "./build";
import { groupsPresent, legendColors } from "./groups";
import { link, treeNode as n } from "./fixture";
import { DEFAULT_GRAPH_OPTIONS, type Graph, type GraphOptions } from "./types";

// inbox/ (blue icon) > a, b ; projects/ > p ; db (database) > row1, row2 ; journal ; loose ; gone (trashed) > under
const tree = [
  n("inbox", { kind: "folder", title: "Inbox", icon: "lucide:inbox:blue" }),
  n("a", { parentId: "inbox" }),
  n("b", { parentId: "inbox" }),
  n("proj", { kind: "folder", title: " Projects " }),
  n("p", { parentId: "proj" }),
  n("db", { kind: "database", title: "Tasks" }),
  n("row1", { parentId: "db" }),
  n("row2", { parentId: "db" }),
  n("jrnl-2025-01-02-00000", { title: "", journalDate: "2025-01-02" }),
  n("loose"),
  n("gone", { kind: "folder", trashedAt: 5 }),
  n("under", { parentId: "gone" }),
];
const links = [link("a", "p", 2), link("p", "a", 1), link("a", "row1", 3), link("row2", "row1"), link("under", "a"), link("a", "missing"), link("a", "a")];

function build(opts: Partial<GraphOptions> = {}): Graph {
  return buildGraph(tree, links, { ...DEFAULT_GRAPH_OPTIONS, inboxFolderId: "inbox", ...opts });
}
const ids = (g: Graph) => g.nodes.map((x) => x.id).sort();
const edge = (g: Graph, x: string, y: string) => g.edges.find((e) => (e.source === x && e.target === y) || (e.source === y && e.target === x));

describe("buildGraph", () => {
  it.each<[string, Partial<GraphOptions>, string[]]>([
    ["everything", {}, ["a", "b", "db", "inbox", "jrnl-2025-01-02-00000", "loose", "p", "proj", "row1", "row2"]],
    ["no orphans", { orphans: false }, ["a", "b", "db", "inbox", "p", "proj", "row1", "row2"]],
    ["no hierarchy: folders go, orphans stay", { hierarchy: false }, ["a", "b", "db", "jrnl-2025-01-02-00000", "loose", "p", "row1", "row2"]],
    ["no hierarchy, no orphans", { hierarchy: false, orphans: false }, ["a", "p", "row1", "row2"]],
    ["no rows", { rows: false }, ["a", "b", "db", "inbox", "jrnl-2025-01-02-00000", "loose", "p", "proj"]],
    ["no journals", { journals: false }, ["a", "b", "db", "inbox", "loose", "p", "proj", "row1", "row2"]],
    ["one root folder", { folders: new Set(["inbox"]) }, ["a", "b", "inbox"]],
  ])("includes the right nodes: %s", (_name, opts, expected) => {
    expect(ids(build(opts))).toEqual(expected);
  });

  it("never includes trashed nodes or the descendants of trashed folders", () => {
    expect(ids(build())).not.toContain("under");
    expect(ids(build())).not.toContain("gone");
  });

  it("merges links by unordered pair, drops self and dangling links, and counts directions", () => {
    const g = build({ hierarchy: false });
    expect(edge(g, "a", "p")).toEqual({ source: "a", target: "p", count: 3, hierarchy: false });
    const a = g.nodes.find((x) => x.id === "a")!;
    // a→p, a→row1 out; p→a in (under→a has a trashed source, a→a and a→missing are dropped)
    expect([a.linksOut, a.linksIn, a.degree]).toEqual([2, 1, 2]);
    expect(g.edges).toHaveLength(3);
  });

  it("with rows off, links to a row count as links to its database; row-to-row links vanish", () => {
    const g = build({ rows: false, hierarchy: false });
    expect(edge(g, "a", "db")).toMatchObject({ count: 3, hierarchy: false });
    expect(g.edges).toHaveLength(2);
    expect(g.nodes.find((x) => x.id === "db")!.linksIn).toBe(1);
  });

  it("caps counts at 5 and adds parent-child lines only where no link exists", () => {
    const g = buildGraph([n("f", { kind: "folder" }), n("x", { parentId: "f" }), n("y", { parentId: "f" })], [link("x", "f", 9)], DEFAULT_GRAPH_OPTIONS);
    expect(g.edges).toEqual([
      { source: "x", target: "f", count: 5, hierarchy: false },
      { source: "f", target: "y", count: 1, hierarchy: true },
    ]);
  });

  it("a folder without children in the graph is an orphan", () => {
    const t = [n("f", { kind: "folder" }), n("x", { parentId: "f", trashedAt: 1 })];
    expect(buildGraph(t, [], DEFAULT_GRAPH_OPTIONS).nodes.map((x) => x.id)).toEqual(["f"]);
    expect(buildGraph(t, [], { ...DEFAULT_GRAPH_OPTIONS, orphans: false }).nodes).toEqual([]);
  });

  it("groups, root folders, colours and sizes", () => {
    const g = build({ archiveFolderId: "loose" });
    const by = Object.fromEntries(g.nodes.map((x) => [x.id, x]));
    expect(by.a).toMatchObject({ group: "inbox", folder: "Inbox", color: "blue", colorFrom: { id: "inbox", title: "Inbox" } });
    expect(by.inbox).toMatchObject({ group: "inbox", color: "blue", kind: "folder" });
    expect(by.p).toMatchObject({ group: "projects", folder: " Projects " });
    expect(by.p.color).toBeUndefined();
    expect(by.row1).toMatchObject({ group: "none", folder: "" });
    expect(by["jrnl-2025-01-02-00000"]).toMatchObject({ group: "journals", title: "Thursday, January 2, 2025" });
    expect(by.loose.title).toBe("loose");
    expect(by.a.size).toBeCloseTo(4 + 2 * Math.sqrt(by.a.degree));
    expect(groupsPresent(g)).toEqual(["inbox", "projects", "journals", "none"]);
    expect(legendColors(g)).toEqual([{ id: "inbox", title: "Inbox", color: "blue" }]);
  });

  it("takes the nearest coloured folder and ignores the default colour", () => {
    const t = [
      n("top", { kind: "folder", icon: "lucide:x:red" }),
      n("mid", { kind: "folder", parentId: "top", icon: "lucide:x" }),
      n("leaf", { parentId: "mid" }),
      n("other", { kind: "folder", title: "Misc", icon: "🙂" }),
    ];
    const g = buildGraph(t, [], DEFAULT_GRAPH_OPTIONS);
    const by = Object.fromEntries(g.nodes.map((x) => [x.id, x]));
    expect(by.leaf).toMatchObject({ color: "red", colorFrom: { id: "top" }, group: "folder" });
    expect(by.other.color).toBeUndefined();
    expect(by.leaf.size).toBeLessThanOrEqual(18);
  });

  it("survives a parent loop", () => {
    const t = [n("x", { parentId: "y" }), n("y", { parentId: "x" })];
    expect(buildGraph(t, [link("x", "y")], DEFAULT_GRAPH_OPTIONS).edges).toHaveLength(1);
  });
});

describe("neighbourhood", () => {
  // chain c0 - c1 - c2 - c3, plus a star around c0
  const chain = ["c0", "c1", "c2", "c3"].map((id) => n(id));
  const star = Array.from({ length: 10 }, (_, i) => n(`s${i}`));
  const g = buildGraph(
    [...chain, ...star],
    [link("c0", "c1"), link("c2", "c1"), link("c2", "c3"), ...star.map((s) => link(s.id, "c0"))],
    DEFAULT_GRAPH_OPTIONS,
  );

  it.each<[number, number, string[]]>([
    [0, 500, ["c0"]],
    [1, 500, ["c0", "c1", ...star.map((s) => s.id)]],
    [2, 500, ["c0", "c1", "c2", ...star.map((s) => s.id)]],
    [5, 500, ["c0", "c1", "c2", "c3", ...star.map((s) => s.id)]],
  ])("depth %i follows edges both ways", (depth, max, expected) => {
    const sub = neighbourhood(g, "c0", depth, max);
    expect(sub.nodes.map((x) => x.id).sort()).toEqual(expected.sort());
    const kept = new Set(expected);
    expect(sub.edges.every((e) => kept.has(e.source) && kept.has(e.target))).toBe(true);
  });

  it("stops at the node limit and is empty for an unknown focus", () => {
    expect(neighbourhood(g, "c0", 3, 4).nodes).toHaveLength(4);
    expect(neighbourhood(g, "nope", 2)).toEqual({ nodes: [], edges: [] });
  });
});
