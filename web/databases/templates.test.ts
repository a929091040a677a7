import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getNode } from "@/content/index-doc";
import { isEmptyPage, replacePageContent } from "@/content/blocks/pageContent";
import { markdownToDoc } from "@/content/markdown";
import { yDocToTree } from "@/content/blocks/ydoc";
import { makeDatabase } from "./test-fixtures";
import { addOption, addProperty, deleteProperty } from "./schema";
import { addRow, setCell } from "./rows";
import { readSnapshot } from "./snapshot";
import { addTemplate, deleteTemplate, duplicateTemplate, rowFromTemplate, setDefaultTemplate, setTemplateCell } from "./templates";
import { applyTemplateToRow, createRowFromTemplate, saveRowAsTemplate } from "./template-bodies";

function pages() {
  const docs = new Map<string, Y.Doc>();
  const doc = (id: string) => {
    let d = docs.get(id);
    if (!d) docs.set(id, (d = new Y.Doc()));
    return d;
  };
  return { doc, openPage: async (id: string) => ({ doc: doc(id), release: () => {} }) };
}

const text = (d: Y.Doc) => JSON.stringify(yDocToTree(d));

describe("row templates", () => {
  it("reads the date into the default title, '@me' as the user and '@today' as the day; a deleted property is ignored", () => {
    const t = makeDatabase();
    const date = addProperty(t.db, { name: "When", type: "date" });
    const who = addProperty(t.db, { name: "Who", type: "person" });
    const gone = addProperty(t.db, { name: "Gone", type: "text" });
    const id = addTemplate(t.db, { name: "Standup", defaultTitle: "Standup {{date}}", cells: { [date]: "@today", [who]: "@me", [gone]: "x" }, userId: "u1" });
    deleteProperty(t.db, gone);
    const snap = readSnapshot(t.db);
    const made = rowFromTemplate(snap, snap.templates.find((x) => x.id === id)!, { today: "2025-03-04", userId: "local" });
    expect(made).toEqual({ title: "Standup 2025-03-04", cells: { [date]: { start: "2025-03-04" }, [who]: ["local"] } });
  });

  it("refuses read-only cells and bad covers before writing anything", () => {
    const t = makeDatabase();
    const before = Y.encodeStateAsUpdate(t.db);
    const created = addProperty(t.db, { name: "Made", type: "created_time" });
    const after = Y.encodeStateAsUpdate(t.db);
    expect(() => addTemplate(t.db, { name: "x", cells: { [created]: 1 }, userId: "u1" })).toThrow("Created time cells are read-only");
    expect(() => addTemplate(t.db, { name: "x", cover: { kind: "paint" as never, value: "v", positionY: 0 }, userId: "u1" })).toThrow("Invalid cover kind: paint");
    expect(Y.encodeStateAsUpdate(t.db)).toEqual(after);
    expect(before).not.toEqual(after);
  });

  it("deleting the default clears it; a copy keeps the cells", () => {
    const t = makeDatabase();
    const id = addTemplate(t.db, { name: "A", userId: "u1" });
    const tags = readSnapshot(t.db).properties.find((p) => p.name === "Tags")!;
    const opt = addOption(t.db, tags.id, { name: "x" });
    setTemplateCell(t.db, id, tags.id, [opt]);
    setDefaultTemplate(t.db, id);
    const copy = duplicateTemplate(t.db, id, "u1");
    expect(readSnapshot(t.db).templates.map((x) => [x.name, x.cells[tags.id]])).toEqual([
      ["A", [opt]],
      ["A copy", [opt]],
    ]);
    deleteTemplate(t.db, id);
    expect(readSnapshot(t.db).defaultTemplateId).toBeNull();
    expect(readSnapshot(t.db).templates.map((x) => x.id)).toEqual([copy]);
  });

  it("makes a row with the template's title, cells and body; the row and its cover are one action", async () => {
    const t = makeDatabase();
    const p = pages();
    const num = addProperty(t.db, { name: "N", type: "number" });
    const id = addTemplate(t.db, { name: "T", defaultTitle: "Standup {{date}}", cover: { kind: "gallery", value: "red", positionY: 50 }, cells: { [num]: 3 }, userId: "u1" });
    replacePageContent(p.doc(id), markdownToDoc("Agenda for {{date}}"));
    const ctx = { ...t.ctx, actionId: "act1" };
    const rowId = await createRowFromTemplate(ctx, p, { templateId: id, today: new Date(2025, 2, 4) });
    const node = getNode(t.index, rowId)!;
    expect(node.title).toBe("Standup 2025-03-04");
    expect(node.cover?.value).toBe("red");
    expect(readSnapshot(t.db, t.index, t.dbId).rows.get(rowId)!.cells[num]).toBe(3);
    expect(text(p.doc(rowId))).toContain("Agenda for 2025-03-04");
    await expect(createRowFromTemplate(ctx, p, { templateId: "nope" })).rejects.toThrow("Unknown database template: nope");
  });

  it("applies a template only to an empty body, keeping the row's own title and cells", async () => {
    const t = makeDatabase();
    const p = pages();
    const num = addProperty(t.db, { name: "N", type: "number" });
    const note = addProperty(t.db, { name: "Note", type: "text" });
    const id = addTemplate(t.db, { name: "T", defaultTitle: "From template", cells: { [num]: 3, [note]: "template note" }, userId: "u1" });
    replacePageContent(p.doc(id), markdownToDoc("Template body"));
    const filled = addRow(t.ctx, { title: "Mine" });
    setCell(t.ctx, filled, num, 9);
    expect(await applyTemplateToRow(t.ctx, p, filled, id)).toBe(true);
    const row = readSnapshot(t.db, t.index, t.dbId).rows.get(filled)!;
    expect([getNode(t.index, filled)!.title, row.cells[num], row.cells[note]]).toEqual(["Mine", 9, "template note"]);
    expect(text(p.doc(filled))).toContain("Template body");

    const written = addRow(t.ctx, {});
    replacePageContent(p.doc(written), markdownToDoc("Already typed"));
    expect(await applyTemplateToRow(t.ctx, p, written, id)).toBe(false);
    expect(text(p.doc(written))).toContain("Already typed");
    expect(getNode(t.index, written)!.title).toBe("");
  });

  it("saves a row as a template without its inline databases", async () => {
    const t = makeDatabase();
    const p = pages();
    const rowId = addRow(t.ctx, { title: "Weekly" });
    const tree = markdownToDoc("Keep this");
    const group = tree.content!.find((n) => n.type === "blockGroup")!;
    group.content!.push({ type: "blockContainer", attrs: { id: "b-db" }, content: [{ type: "database", attrs: { databaseId: "x" } }] });
    replacePageContent(p.doc(rowId), tree);
    const saved = await saveRowAsTemplate(t.ctx, p, rowId);
    expect(saved.strippedDatabases).toBe(1);
    const tpl = readSnapshot(t.db).templates.find((x) => x.id === saved.templateId)!;
    expect([tpl.name, tpl.defaultTitle]).toEqual(["Weekly", "Weekly"]);
    expect(isEmptyPage(p.doc(saved.templateId))).toBe(false);
    expect(text(p.doc(saved.templateId))).not.toContain("databaseId");
  });
});
