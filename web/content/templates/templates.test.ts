import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { blockTexts } from "@/content/blocks/blockText";
import { blockOf, forEachContainer } from "@/content/blocks/tree";
import { replacePageContent, isEmptyPage } from "@/content/blocks/pageContent";
import { yDocToTree } from "@/content/blocks/ydoc";
import { block, c, doc, p, txt } from "@/content/blocks/testTrees";
import { createNode, getNode, setupWorkspace } from "@/content/index-doc";
import { templatesMap } from "@/content/index-doc/maps";
import {
  addStarterToWorkspace,
  applyTemplateToPage,
  createPageFromStarter,
  createPageFromTemplate,
  createPageTemplate,
  deletePageTemplate,
  deleteTemplateAndBody,
  duplicatePageTemplate,
  getPageTemplate,
  listPageTemplates,
  savePageAsTemplate,
  templateList,
  updatePageTemplate,
  type TemplateWorkspace,
} from "./index";

const MARCH_9 = new Date(2025, 2, 9, 10, 0);

function workspace() {
  const indexDoc = new Y.Doc();
  const pages = new Map<string, Y.Doc>();
  const deleted: string[] = [];
  const ws: TemplateWorkspace = {
    workspaceId: "W1",
    indexDoc,
    openPage: async (id) => {
      if (!pages.has(id)) pages.set(id, new Y.Doc());
      return { doc: pages.get(id)!, release: () => {} };
    },
    deleteDoc: async (name) => void deleted.push(name),
  };
  const page = (id: string): Y.Doc => {
    if (!pages.has(id)) pages.set(id, new Y.Doc());
    return pages.get(id)!;
  };
  const texts = (id: string) => blockTexts(yDocToTree(page(id))).map((t) => t.text);
  return { ws, indexDoc, pages, page, texts, deleted };
}

describe("template records", () => {
  it("normalises fields on create and update, orders by key, and refuses unknown ids", () => {
    const { indexDoc } = workspace();
    const a = createPageTemplate(indexDoc, { name: "  A  ", description: "  ", icon: "", userId: "u1" });
    const b = createPageTemplate(indexDoc, { name: "B", cover: { kind: "gallery", value: "g1", positionY: 20 }, fullWidth: true });
    const mid = createPageTemplate(indexDoc, { name: "Mid", after: a.id });
    expect(a).toMatchObject({ name: "A", createdBy: "u1" });
    expect(a).not.toHaveProperty("description");
    expect(a).not.toHaveProperty("icon");
    expect(listPageTemplates(indexDoc).map((t) => t.name)).toEqual(["A", "Mid", "B"]);
    expect(() => createPageTemplate(indexDoc, { after: "nope" })).toThrow("Unknown template: nope");
    expect(() => createPageTemplate(indexDoc, { cover: { kind: "gallery", value: "", positionY: 0 } })).toThrow("Cover value is empty");

    const updated = updatePageTemplate(indexDoc, b.id, { description: " Notes ", fullWidth: false, cover: null });
    expect(updated).toMatchObject({ name: "B", description: "Notes" });
    expect(updated).not.toHaveProperty("fullWidth");
    expect(updated).not.toHaveProperty("cover");
    expect(() => updatePageTemplate(indexDoc, "nope", { name: "x" })).toThrow("Unknown template: nope");
    expect(deletePageTemplate(indexDoc, mid.id)).toBe(true);
    expect(deletePageTemplate(indexDoc, mid.id)).toBe(false);
  });

  it("reads tolerantly: non-text name, missing order and times, non-map entries, bad covers", () => {
    const { indexDoc } = workspace();
    const m = new Y.Map<unknown>();
    templatesMap(indexDoc).set("T1", m);
    m.set("name", 5);
    m.set("cover", { kind: "url", value: "https://x/y.png", positionY: "top" });
    (templatesMap(indexDoc) as unknown as Y.Map<unknown>).set("T2", "junk");
    expect(listPageTemplates(indexDoc)).toEqual([
      { id: "T1", name: "", order: "", createdAt: 0, createdBy: "", updatedAt: 0, cover: { kind: "url", value: "https://x/y.png", positionY: 50 } },
    ]);
  });

  it("keeps an observable list current", () => {
    const { indexDoc } = workspace();
    const list = templateList(indexDoc);
    const seen: number[] = [];
    list.list.subscribe((l) => seen.push(l.length));
    const t = createPageTemplate(indexDoc, { name: "X" });
    updatePageTemplate(indexDoc, t.id, { name: "Y" });
    expect(seen).toEqual([1, 1]);
    expect(list.byId(t.id)?.name).toBe("Y");
    expect(templateList(indexDoc)).toBe(list);
  });
});

describe("template actions", () => {
  it("uses a starter with the date in its title; a workspace copy of it is titled by its name", async () => {
    const { ws, indexDoc, page, texts } = workspace();
    setupWorkspace(indexDoc, { template: "para", name: "W", userId: "u1" });
    const pageId = await createPageFromStarter(ws, "meeting-notes", { today: MARCH_9, userId: "u1" });
    const node = getNode(indexDoc, pageId)!;
    expect(node.title).toBe("Meeting Notes — 2025-03-09");
    expect(node.icon).toBe("\u{1F4DD}");
    expect(node.parentId).toBe(indexDoc.getMap("settings").get("inboxFolderId"));
    const types: string[] = [];
    forEachContainer(yDocToTree(page(pageId)), (ct) => types.push(blockOf(ct)!.type));
    expect(types).toEqual(["heading", "bulletListItem", "heading", "bulletListItem", "heading", "bulletListItem", "heading", "checkListItem"]);
    expect(texts(pageId)).toEqual(["Attendees", "Agenda", "Notes", "Action items"]);

    const templateId = await addStarterToWorkspace(ws, "meeting-notes", "u1");
    expect(getPageTemplate(indexDoc, templateId)).toMatchObject({ name: "Meeting Notes", description: expect.stringContaining("attendees") });
    const fromCopy = await createPageFromTemplate(ws, templateId, { today: MARCH_9, parentId: null });
    expect(getNode(indexDoc, fromCopy)).toMatchObject({ title: "Meeting Notes", parentId: null });
    await expect(createPageFromStarter(ws, "nope")).rejects.toThrow("Unknown starter template: nope");
    await expect(createPageFromTemplate(ws, "nope")).rejects.toThrow("Unknown page template: nope");
  });

  it("fills dates in body text but not in inline code or code blocks; the template keeps its placeholders", async () => {
    const { ws, indexDoc, page, pages, texts } = workspace();
    const t = createPageTemplate(indexDoc, { name: "Log {{date}}", icon: "x", fullWidth: true });
    replacePageContent(
      page(t.id),
      doc(
        c(p(txt("on {{date}} "), txt("{{date}}", [{ type: "code" }]))),
        c(block("codeBlock", { language: null }, [txt("{{date}}")])),
      ),
    );
    const pageId = await createPageFromTemplate(ws, t.id, { today: MARCH_9, parentId: null });
    expect(getNode(indexDoc, pageId)).toMatchObject({ title: "Log 2025-03-09", icon: "x", fullWidth: true });
    expect(blockTexts(yDocToTree(pages.get(pageId)!)).map((x) => x.text)).toEqual(["on 2025-03-09 {{date}}", "{{date}}"]);
    expect(texts(t.id)).toEqual(["on {{date}} {{date}}", "{{date}}"]);
    const ids = (d: Y.Doc) => {
      const out: unknown[] = [];
      forEachContainer(yDocToTree(d), (ct) => out.push(ct.attrs!.id));
      return out;
    };
    expect(ids(pages.get(pageId)!).some((id) => ids(pages.get(t.id)!).includes(id))).toBe(false);
  });

  it("applies a template only to an empty page, and fills only what the page lacks", async () => {
    const { ws, indexDoc, page, pages } = workspace();
    const t = createPageTemplate(indexDoc, { name: "Daily {{date}}", icon: "T" });
    replacePageContent(page(t.id), doc(c(p(txt("from template")))));
    const empty = createNode(indexDoc, { kind: "page", parentId: null, icon: "P" }).id;
    const full = createNode(indexDoc, { kind: "page", parentId: null }).id;
    const folder = createNode(indexDoc, { kind: "folder", parentId: null }).id;
    replacePageContent((await ws.openPage(full)).doc, doc(c(p(txt("mine")))));

    expect(await applyTemplateToPage(ws, full, t.id, MARCH_9)).toBe(false);
    expect(getNode(indexDoc, full)!.title).toBe("");
    expect(await applyTemplateToPage(ws, folder, t.id)).toBe(false);
    expect(await applyTemplateToPage(ws, empty, "nope")).toBe(false);
    expect(await applyTemplateToPage(ws, empty, t.id, MARCH_9)).toBe(true);
    expect(getNode(indexDoc, empty)).toMatchObject({ title: "Daily 2025-03-09", icon: "P" });
    expect(blockTexts(yDocToTree(pages.get(empty)!)).map((x) => x.text)).toEqual(["from template"]);
  });

  it("saves a page as a template without its inline databases", async () => {
    const { ws, indexDoc, pages, texts } = workspace();
    const withDb = createNode(indexDoc, { kind: "page", parentId: null, title: " Plan ", icon: "I" }).id;
    replacePageContent((await ws.openPage(withDb)).doc, doc(c(p(txt("keep {{date}}"))), c(block("database", { databaseId: "D1" }))));
    const saved = await savePageAsTemplate(ws, withDb, "u1");
    expect(saved.droppedDatabases).toBe(1);
    expect(getPageTemplate(indexDoc, saved.templateId)).toMatchObject({ name: "Plan", icon: "I" });
    expect(texts(saved.templateId)).toEqual(["keep {{date}}"]);

    const onlyDb = createNode(indexDoc, { kind: "page", parentId: null }).id;
    replacePageContent((await ws.openPage(onlyDb)).doc, doc(c(block("database", { databaseId: "D1" }))));
    const second = await savePageAsTemplate(ws, onlyDb, "u1", "  ");
    expect(second.droppedDatabases).toBe(1);
    expect(getPageTemplate(indexDoc, second.templateId)!.name).toBe("Untitled template");
    expect(isEmptyPage(pages.get(second.templateId)!)).toBe(true);
    expect(pages.get(second.templateId)!.getXmlFragment("content").length).toBe(1);
    await expect(savePageAsTemplate(ws, "nope")).rejects.toThrow("Unknown page: nope");
  });

  it("duplicates a template right after it, and deletes a template with its body", async () => {
    const { ws, indexDoc, texts, deleted } = workspace();
    const a = createPageTemplate(indexDoc, { name: "" });
    const b = createPageTemplate(indexDoc, { name: "B", description: "d" });
    replacePageContent((await ws.openPage(b.id)).doc, doc(c(p(txt("body {{date}}")))));
    const copyA = await duplicatePageTemplate(ws, a.id);
    const copyB = await duplicatePageTemplate(ws, b.id);
    expect(listPageTemplates(indexDoc).map((t) => t.name)).toEqual(["", "Copy", "B", "B copy"]);
    expect(getPageTemplate(indexDoc, copyB)).toMatchObject({ description: "d" });
    expect(texts(copyB)).toEqual(["body {{date}}"]);
    expect(isEmptyPage((await ws.openPage(copyA)).doc)).toBe(true);
    expect(await deleteTemplateAndBody(ws, copyB)).toBe(true);
    expect(getPageTemplate(indexDoc, copyB)).toBeUndefined();
    expect(deleted).toEqual([`ws:W1:page:${copyB}`]);
  });
});
