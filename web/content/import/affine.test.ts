import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { zipSync } from "fflate";
import { createNode, listNodes, setWorkspaceSettings } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { ownDocToTree } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { dbDocName, indexDocName, pageDocName } from "@/content/names";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { readCanvasElements } from "@/canvas";
import { readPropertyList } from "@/databases";
import { readRows } from "@/databases/snapshot";
import { DumpBuilder, PageDoc } from "./affine-fixture";
import { planImport } from "./plan";
import { executeImportPlan } from "./execute";
import { MemoryStore } from "./memory-store";
import type { ImportPlan } from "./types";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 4, 0, 0, 0, 3, 8, 6, 0, 0, 0]);

function load(store: MemoryStore, name: string): Y.Doc {
  const doc = new Y.Doc();
  const parts = store.docs.get(name);
  if (parts) Y.applyUpdate(doc, Y.mergeUpdates(parts));
  return doc;
}

/** The blocks of a tree as [type, text] pairs in reading order. */
function blocksOf(tree: JsonNode): [string, string][] {
  const out: [string, string][] = [];
  const text = (n: JsonNode): string => (n.text ?? "") + (n.content ?? []).map(text).join("");
  const walk = (n: JsonNode) => {
    if (n.type === "blockContainer") {
      const b = n.content![0];
      out.push([b.type, text(b)]);
    }
    for (const c of n.content ?? []) walk(c);
  };
  walk(tree);
  return out;
}

const find = (tree: JsonNode, type: string): JsonNode[] => {
  const out: JsonNode[] = [];
  const walk = (n: JsonNode) => {
    if (n.type === type) out.push(n);
    for (const c of n.content ?? []) walk(c);
  };
  walk(tree);
  return out;
};

function sampleDump(): DumpBuilder {
  const d = new DumpBuilder();
  const a = new PageDoc("Alpha");
  const note = a.note();
  a.add("affine:paragraph", { type: "h6", text: "Deep heading" }, note);
  a.add("affine:paragraph", { type: "h5", text: "Also deep" }, note);
  a.add("affine:paragraph", { text: [{ insert: "See " }, { insert: " ", attributes: { reference: { type: "LinkedPage", pageId: "beta" } } }, { insert: "bold", attributes: { bold: true, link: "javascript:alert(1)" } }] }, note);
  a.add("affine:embed-linked-doc", { pageId: "gone" }, note);
  a.add("affine:image", { sourceId: "pic", width: 120.4 }, note);
  a.add("affine:image", { sourceId: "huge" }, note);
  const db = a.add(
    "affine:database",
    {
      title: "Tasks",
      columns: [
        { id: "c0", name: "Task", type: "title" },
        { id: "c1", name: "Stage", type: "select", data: { options: [{ id: "o1", value: "Doing", color: "--affine-tag-blue" }, { id: "o2", value: "doing" }] } },
        { id: "c2", name: "Points", type: "number" },
      ],
      cells: { r1: { c1: { columnId: "c1", value: "o1" }, c2: { columnId: "c2", value: "3" } } },
      views: [{ mode: "kanban" }],
    },
    note,
  );
  const row = a.add("affine:paragraph", { text: "  Write   it " }, db, "r1");
  a.add("affine:paragraph", { text: "Row body" }, row);
  const table = a.add("affine:table", { "rows.x.order": "a1", "rows.y.order": "a0", "columns.k.order": "a0", "columns.k.width": 99.6, "cells.x:k.text": "second", "cells.y:k.text": "first" }, note);
  void table;
  const b = new PageDoc("Beta");
  b.add("affine:paragraph", { text: "Beta body" }, b.note());
  const j = new PageDoc("Journal");
  j.add("affine:paragraph", { text: "Dear diary" }, j.note());
  const loose = new PageDoc("Loose");
  loose.add("affine:paragraph", { text: "Unfiled" }, loose.note());
  d.page("alpha", "Alpha", a)
    .page("beta", "Beta", b)
    .page("gone", "Gone page", new PageDoc("Gone page"), { trash: true })
    .page("jday", "2024-05-01", j)
    .page("loose", "Loose", loose)
    .page("ghost", "Ghost", null)
    .folders({
      f1: { id: "f1", type: "folder", data: "Work", index: "a0" },
      f2: { id: "f2", type: "folder", data: "Other", index: "a1" },
      d1: { id: "d1", type: "doc", data: "alpha", parentId: "f1", index: "a0" },
      d2: { id: "d2", type: "doc", data: "alpha", parentId: "f2", index: "a0" },
      d3: { id: "d3", type: "doc", data: "beta", parentId: "f2", index: "a1" },
      d4: { id: "d4", type: "doc", data: "gone", parentId: "f2", index: "a2" },
      c1: { id: "c1", type: "collection", data: "x", index: "a3" },
      del: { id: "del", type: "folder", data: "Deleted", index: "a4", $$DELETED: true },
    })
    .properties({ jday: { id: "jday", journal: "2024-05-01" }, beta: { id: "beta", isTemplate: true, "custom:x": "1" } })
    .favorites({ x: { key: "doc:beta", index: "a1" }, y: { key: "folder:f2", index: "a0" }, z: { key: "doc:nothing", index: "a2" } })
    .blob("pic", PNG)
    .blob("huge", new Uint8Array(4), 52428801);
  return d;
}

async function runNew(plan: ImportPlan) {
  const store = new MemoryStore();
  const result = await executeImportPlan(store, plan, { kind: "new-workspace", workspaceName: "From AFFiNE" }, { userId: "u1", locale: "en-US" });
  const index = load(store, indexDocName(result.workspaceId));
  return { store, result, index, nodes: listNodes(index) };
}

describe("AFFiNE dump import", () => {
  it("plans and writes folders, pages, journals, databases, tables, files and favorites", async () => {
    const plan = await planImport("affine", sampleDump().zip("space.zip", "space"));
    const messages = plan.warnings.map((w) => w.message);
    expect(messages).toEqual(
      expect.arrayContaining([
        'Page "Ghost" is listed in the workspace but has no document in the dump; skipped.',
        'Page "Alpha" sat in more than one folder; kept in the first, also in: Other.',
        '"Alpha": headings 5 and 6 became heading 4 (2)',
        '"Alpha": links with an unsupported address became plain text (1)',
        '"Alpha": images or files over the size limit were left out (1)',
        '"Alpha": kanban database views became tables (1)',
        "1 trashed page(s) were skipped.",
        "1 folder entries for missing, trashed or journal pages were skipped.",
        "1 collection(s) were skipped.",
        "1 template page(s) became regular pages.",
        "1 custom page propert(ies) were skipped.",
      ]),
    );
    expect(plan.summary).toMatchObject({ pages: 4, databases: 1, rows: 1, files: 1, folders: 3 });
    expect(plan.nodes.map((n) => n.key)).toEqual([
      "affine-folder:f1",
      "affine:alpha",
      "affine-db:alpha:b9",
      "affine-folder:f2",
      "affine:beta",
      "affine-folder:unsorted",
      "affine:loose",
      "affine:jday",
    ]);

    const { store, result, index, nodes } = await runNew(plan);
    const byTitle = (t: string) => nodes.find((n) => n.title === t)!;
    expect(byTitle("Alpha").parentId).toBe(byTitle("Work").id);
    expect(byTitle("Beta").parentId).toBe(byTitle("Other").id);
    expect(byTitle("Loose").parentId).toBe(byTitle("Unsorted").id);
    const journal = nodes.find((n) => n.journalDate === "2024-05-01")!;
    expect(journal).toMatchObject({ id: journalId("2024-05-01"), parentId: null });
    expect(result.favoriteIds).toEqual([byTitle("Other").id, byTitle("Beta").id]);

    const alpha = ownDocToTree(load(store, pageDocName(result.workspaceId, byTitle("Alpha").id)));
    const blocks = blocksOf(alpha);
    expect(blocks.slice(0, 3)).toEqual([
      ["heading", "Deep heading"],
      ["heading", "Also deep"],
      ["paragraph", "See bold"],
    ]);
    expect(find(alpha, "heading").map((h) => h.attrs!.level)).toEqual([4, 4]);
    expect(find(alpha, "pageMention")[0].attrs!.pageId).toBe(byTitle("Beta").id);
    expect(find(alpha, "text").find((t) => t.text === "bold")!.marks).toEqual([{ type: "bold" }]);
    // The link to a trashed page is its title as text; the oversized picture an italic line.
    expect(blocks).toContainEqual(["paragraph", "Gone page"]);
    expect(blocks).toContainEqual(["paragraph", "Image not imported"]);
    const [image] = find(alpha, "image");
    expect(image.attrs).toMatchObject({ src: `blob:${[...store.blobs.keys()][0]}`, width: 120 });
    const [dbBlock] = find(alpha, "database");
    const dbNode = byTitle("Tasks");
    expect(dbBlock.attrs!.databaseId).toBe(dbNode.id);
    expect(dbNode.parentId).toBe(byTitle("Alpha").id);
    expect(find(alpha, "tableCell").map((c) => [c.content?.[0]?.text, c.attrs!.colwidth])).toEqual([
      ["first", [100]],
      ["second", [100]],
    ]);

    const db = load(store, dbDocName(result.workspaceId, dbNode.id));
    const props = readPropertyList(db);
    expect(props.map((p) => [p.name, p.type])).toEqual([
      ["Task", "title"],
      ["Stage", "select"],
      ["Points", "number"],
    ]);
    expect(props[1].options.map((o) => [o.name, o.color])).toEqual([["Doing", "blue"]]);
    const rows = [...readRows(db, props[0].id, index, dbNode.id).values()];
    expect(rows).toHaveLength(1);
    const rowNode = nodes.find((n) => n.id === rows[0].id)!;
    expect(rowNode.title).toBe("Write it");
    expect(rows[0].cells).toMatchObject({ [props[1].id]: props[1].options[0].id, [props[2].id]: 3 });
    expect(blocksOf(ownDocToTree(load(store, pageDocName(result.workspaceId, rowNode.id))))).toEqual([["paragraph", "Row body"]]);
  });

  it("files a journal day already taken under the import's journal folder", async () => {
    const plan = await planImport("affine", sampleDump().zip());
    const index = new Y.Doc();
    setWorkspaceSettings(index, { name: "Mine" });
    createNode(index, { id: journalId("2024-05-01"), kind: "page", title: "Mine", journalDate: "2024-05-01", userId: "u1" });
    const store = new MemoryStore();
    const result = await executeImportPlan(store, plan, { kind: "folder", workspaceId: "w", index, folderName: "AFFiNE" }, { userId: "u1" });
    const nodes = listNodes(index);
    const folder = nodes.find((n) => n.title === "AFFiNE journal")!;
    expect(folder.parentId).toBe(result.rootFolderId);
    expect(nodes.find((n) => n.parentId === folder.id)).toMatchObject({ title: "2024-05-01" });
    expect(result.warningList.map((w) => w.message)).toContain('A journal page for 2024-05-01 already exists; the imported one is in "AFFiNE journal".');
  });

  it.each([
    [{ version: 2 }, "This AFFiNE dump is version 2; this app reads version 1. Update the app."],
    [{ workspaceId: "" }, "The AFFiNE dump manifest has no workspaceId."],
    [{ workspaceId: "other" }, "The AFFiNE dump has no root document for its workspace."],
  ])("refuses a manifest %j", async (manifest, message) => {
    const d = sampleDump();
    d.manifest = manifest;
    await expect(planImport("affine", d.zip())).rejects.toMatchObject({ message, shown: true });
  });

  it("keeps a page of one shown note a page, and makes a canvas of two notes and drawn elements", async () => {
    const d = new DumpBuilder();
    const plain = new PageDoc("Plain");
    plain.add("affine:paragraph", { text: "Only note" }, plain.note({ xywh: "[0,0,500,100]" }));
    const canvas = new PageDoc("Board");
    canvas.add("affine:paragraph", { text: "First note" }, canvas.note({ xywh: "[10,20,100,80]", background: "--affine-note-background-yellow" }));
    canvas.add("affine:paragraph", { text: "Second note" }, canvas.note({ xywh: "[600,20,400,90]" }));
    canvas.surface({
      s1: { type: "shape", shapeType: "ellipse", xywh: "[0,300,200,100]", index: "a1", fillColor: "#ffc9c9", strokeWidth: 4, text: "Oval", rotate: 15 },
      t1: { type: "text", xywh: "[300,300,120,30]", index: "a2", text: "Label", fontSize: 30, fontWeight: "700" },
      c1: { type: "connector", index: "a3", source: { id: "s1", position: [1, 0.5] }, target: { id: "t1" }, rearEndpointStyle: "diamond", mode: 0 },
      g1: { type: "group", index: "a4" },
      x1: { type: "unknown-kind", xywh: "[0,0,1,1]", index: "a5" },
    });
    d.page("plain", "Plain", plain).page("board", "Board", canvas, { mode: "edgeless" });
    const plan = await planImport("affine", d.zip());
    const [plainPlan, boardPlan] = plan.nodes.filter((n) => n.kind === "page") as Extract<ImportPlan["nodes"][number], { kind: "page" }>[];
    expect(plainPlan.canvas).toBeUndefined();
    expect(boardPlan.mode).toBe("canvas");
    expect(plan.summary.canvases).toBe(1);
    expect(plan.warnings.map((w) => w.message)).toEqual(
      expect.arrayContaining([
        '"Board": canvas elements of unknown or unusable kinds were left out (1)',
        '"Board": rotated canvas elements were placed unrotated (1)',
        '"Board": diamond arrowheads became triangles (1)',
      ]),
    );

    const { store, result, nodes } = await runNew(plan);
    const board = nodes.find((n) => n.title === "Board")!;
    expect(board.mode).toBe("canvas");
    const doc = load(store, pageDocName(result.workspaceId, board.id));
    expect(blocksOf(ownDocToTree(doc))).toEqual([["paragraph", "First note"]]);
    const elements = readCanvasElements(doc);
    const byType = (t: string) => elements.filter((e) => e.type === t);
    const [page, second] = byType("note");
    expect(page).toMatchObject({ id: "page", x: 10, y: 20, w: 240, color: "yellow" });
    expect(second).toMatchObject({ x: 600, w: 400, showInPage: true });
    expect(blocksOf(ownDocToTree(doc, `note:${second.id}`))).toEqual([["paragraph", "Second note"]]);
    const [shape] = byType("shape");
    expect(shape).toMatchObject({ shape: "ellipse", fill: "red", strokeWidth: 2, label: "Oval" });
    expect(byType("text")[0]).toMatchObject({ text: "Label", size: "l", bold: true });
    expect(byType("connector")[0]).toMatchObject({ mode: "straight", endArrow: "triangle", from: { id: shape.id, side: "right" }, to: { id: byType("text")[0].id } });
  });

  it("plans exported pages: HTML titled by its heading, CSV as a database, .affine files refused", async () => {
    const html = "<html><body><h1>Tom &amp; Jerry</h1><p>Chase</p></body></html>";
    const files = [
      inputFileFromBytes("pages.zip", zipSync({ "Page.html": new TextEncoder().encode(html), "List.csv": new TextEncoder().encode("Name,Done\nA,true\n"), "old.affine": new Uint8Array(3) })),
    ];
    const plan = await planImport("affine", files);
    expect(plan.rootName).toBe("pages");
    const page = plan.nodes.find((n) => n.kind === "page")!;
    expect(page).toMatchObject({ title: "Tom & Jerry", format: "html" });
    expect((page as { content: string }).content).not.toContain("<h1>");
    expect(plan.nodes.some((n) => n.kind === "database")).toBe(true);
    expect(plan.warnings).toContainEqual({
      code: "unsupported-format",
      message: 'Skipped proprietary .affine binary file "old.affine". Export pages from AFFiNE as Markdown or HTML instead.',
      path: "old.affine",
    });
  });
});
