import { describe, expect, it } from "vitest";
import type { IndexNode } from "@/content/index-doc";
import { highlightSegments, matchesTokens, queryTokens } from "@/app/palette/text-match";
import { itemAddress, keepSelection, paletteSections, type ContentHit, type SectionInput } from "@/app/palette/sections";

const node = (id: string, title: string, extra: Partial<IndexNode> = {}): IndexNode =>
  ({ id, kind: "page", title, parentId: null, order: "a0", movedAt: 0, createdAt: 0, createdBy: "", updatedAt: 0, ...extra }) as IndexNode;

function input(nodes: IndexNode[], over: Partial<SectionInput> = {}): SectionInput {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  return {
    query: "",
    nodes,
    node: (id) => byId.get(id),
    inTrash: (id) => byId.get(id)?.trashedAt !== undefined,
    pathOf: () => "",
    titleOf: (n) => n.title || "Untitled",
    recentIds: [],
    hits: null,
    commands: [
      { id: "new-page", name: "New page" },
      { id: "new-folder", name: "New folder" },
      { id: "local-graph", name: "Open local graph", pageOnly: true },
    ],
    pageOpen: false,
    templates: [],
    ...over,
  };
}

const values = (s: ReturnType<typeof paletteSections>, id: string) => s.find((x) => x.id === id)?.items.map((i) => i.value) ?? [];

describe("palette sections", () => {
  it("lists at most 8 pages, those whose title starts with the first word first, then the newest", () => {
    const nodes = Array.from({ length: 12 }, (_, i) => node(`n${i}`, i < 10 ? `Notes on plan ${i}` : `Plan ${i}`, { updatedAt: i }));
    const pages = values(paletteSections(input(nodes, { query: "plan" })), "pages");
    expect(pages).toEqual(["page:n11", "page:n10", "page:n9", "page:n8", "page:n7", "page:n6", "page:n5", "page:n4"]);
  });

  it("shows at most 7 recent pages, never folders, trashed or missing nodes", () => {
    const nodes = [
      node("f", "Folder", { kind: "folder" }),
      node("t", "Gone", { trashedAt: 5 }),
      ...Array.from({ length: 9 }, (_, i) => node(`p${i}`, `Page ${i}`)),
    ];
    const recentIds = ["f", "t", "missing", ...nodes.slice(2).map((n) => n.id)];
    const s = paletteSections(input(nodes, { recentIds }));
    expect(values(s, "recent")).toEqual(["recent:p0", "recent:p1", "recent:p2", "recent:p3", "recent:p4", "recent:p5", "recent:p6"]);
    expect(values(s, "actions")).toEqual(["action:new-page", "action:new-folder"]);
  });

  it("puts rows found by their key first under Go to, leaving out trashed rows, and opens them as pages", () => {
    const nodes = [node("r1", "Fix login", { parentId: "db" }), node("r2", "Old", { parentId: "db", trashedAt: 3 }), node("nv", "NV-12 notes")];
    const rowKeys = [
      { rowId: "r1", dbTitle: "Tasks", key: "NV-12" },
      { rowId: "r2", dbTitle: "Tasks", key: "NV-12" },
      { rowId: "gone", dbTitle: "Tasks", key: "NV-12" },
    ];
    const s = paletteSections(input(nodes, { query: "NV-12", rowKeys }));
    expect(s.map((x) => [x.id, x.title])).toEqual([
      ["go-to", "Go to"],
      ["pages", "Pages"],
    ]);
    const [row] = s[0].items;
    expect(row).toMatchObject({ value: "row-key:r1", path: "Tasks", key: "NV-12" });
    expect(itemAddress("w", row as Parameters<typeof itemAddress>[1])).toBe("/w/w/p/r1");
  });

  it("keeps content hits that name a block of a live page, and the page-only command while a page is open", () => {
    const nodes = [node("a", "Alpha"), node("b", "Beta", { trashedAt: 1 })];
    const hit = (pageId: string, blockId: string | null): ContentHit => ({ pageId, blockId, title: "", snippet: "x", ranges: [] });
    const s = paletteSections(
      input(nodes, { query: "graph", hits: [hit("a", "blk"), hit("a", null), hit("b", "blk2"), hit("zz", "q")], pageOpen: true }),
    );
    expect(values(s, "content")).toEqual(["hit:a:blk"]);
    expect(values(s, "actions")).toEqual(["action:local-graph"]);
    expect(s.map((x) => x.id)).toEqual(["content", "actions"]);
  });

  it("names templates, disables them with a reason and leaves out empty sections", () => {
    const s = paletteSections(input([], { query: "meeting", templates: [{ id: "t1", name: "Meeting" }, { id: "t2", name: "" }], templateReason: "You can view this workspace" }));
    expect(s).toHaveLength(1);
    expect(s[0].items).toEqual([
      { kind: "template", value: "template:t1", template: { id: "t1", name: "Meeting" }, name: "New from template: Meeting", reason: "You can view this workspace" },
    ]);
    expect(paletteSections(input([], { query: "zzz" }))).toEqual([]);
  });

  it("keeps the selection while it is listed, else selects the first item", () => {
    const s = paletteSections(input([node("a", "Alpha")], { query: "a" }));
    expect(keepSelection(s, "action:new-page")).toBe("action:new-page");
    expect(keepSelection(s, "page:gone")).toBe("page:a");
    expect(keepSelection([], "x")).toBeNull();
  });
});

describe("palette matching and addresses", () => {
  it.each([
    ["Café crème", "cafe", true],
    ["Café crème", "CRÈME caf", true],
    ["Café crème", "cafe tea", false],
    ["anything", "   ", true],
  ])("%s matches %s: %s", (text, query, expected) => {
    expect(matchesTokens(text, queryTokens(query))).toBe(expected);
  });

  it("marks merged, clamped ranges of a snippet", () => {
    expect(highlightSegments("hello world", [[6, 20], [0, 2], [1, 4], [3, 3]])).toEqual([
      { text: "hell", marked: true },
      { text: "o ", marked: false },
      { text: "world", marked: true },
    ]);
  });

  it("opens content hits at their block or canvas element", () => {
    const hit = (blockId: string): ContentHit => ({ pageId: "p", blockId, title: "", snippet: "", ranges: [] });
    const page = node("p", "P");
    expect(itemAddress("w", { kind: "content", value: "", node: page, path: "", hit: hit("b1") })).toBe("/w/w/p/p#block-b1");
    expect(itemAddress("w", { kind: "content", value: "", node: page, path: "", hit: hit("canvas:e1:b2") })).toBe("/w/w/p/p?mode=canvas#canvas:e1:b2");
    expect(itemAddress("w", { kind: "page", value: "", node: node("d", "D", { kind: "database" }), path: "" })).toBe("/w/w/d/d");
  });
});
