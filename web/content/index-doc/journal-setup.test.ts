import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import {
  childrenOf,
  createNode,
  getNode,
  listNodes,
  openJournalDay,
  previousJournalDate,
  readSettings,
  setupWorkspace,
  trashNode,
} from "@/content/index-doc";
import { journalId } from "@/content/ids";

describe("journal days", () => {
  it("opens one node per day, titled with the long date", () => {
    const doc = new Y.Doc();
    const first = openJournalDay(doc, "2025-03-09", "en-US", "u1");
    const again = openJournalDay(doc, "2025-03-09", "en-US", "u1");
    expect(first.id).toBe("jrnl-2025-03-09-00000");
    expect(again.id).toBe(first.id);
    expect(listNodes(doc)).toHaveLength(1);
    expect(first).toMatchObject({ title: "Sunday, March 9, 2025", journalDate: "2025-03-09", parentId: null, createdBy: "u1" });
  });

  it("two devices opening the same day converge on one node", () => {
    const a = new Y.Doc();
    const b = new Y.Doc();
    openJournalDay(a, "2025-03-09", "en-US", "u1");
    openJournalDay(b, "2025-03-09", "de-DE", "u2");
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    expect(listNodes(a)).toEqual(listNodes(b));
    expect(listNodes(a)).toHaveLength(1);
  });

  it("restores a trashed day without retitling it", () => {
    const doc = new Y.Doc();
    openJournalDay(doc, "2025-03-09", "en-US", "u1");
    trashNode(doc, journalId("2025-03-09"));
    const back = openJournalDay(doc, "2025-03-09", "fr-FR", "u1");
    expect(back.trashedAt).toBeUndefined();
    expect(back.title).toBe("Sunday, March 9, 2025");
  });

  it("brings a day out of a trashed folder", () => {
    const doc = new Y.Doc();
    createNode(doc, { id: "f", kind: "folder" });
    createNode(doc, { id: journalId("2025-03-09"), parentId: "f", journalDate: "2025-03-09" });
    trashNode(doc, "f");
    const back = openJournalDay(doc, "2025-03-09", "en-US", "u1");
    expect(back.parentId).toBeNull();
    expect(back.trashedAt).toBeUndefined();
  });

  it("refuses an unreal date", () => {
    expect(() => openJournalDay(new Y.Doc(), "2025-02-30", "en-US", "u")).toThrow("Invalid journal date: 2025-02-30");
  });

  it("finds the previous day within two weeks, skipping trashed days", () => {
    const doc = new Y.Doc();
    openJournalDay(doc, "2025-02-20", "en-US", "u");
    openJournalDay(doc, "2025-02-27", "en-US", "u");
    expect(previousJournalDate(doc, "2025-03-01")).toBe("2025-02-27");
    trashNode(doc, journalId("2025-02-27"));
    expect(previousJournalDate(doc, "2025-03-01")).toBe("2025-02-20");
    expect(previousJournalDate(doc, "2025-03-07")).toBeNull(); // 15 days back
    expect(previousJournalDate(doc, "2025-03-06")).toBe("2025-02-20"); // 14 days back
  });
});

describe("workspace setup", () => {
  it("builds the PARA folders and the welcome pages in one transaction", () => {
    const doc = new Y.Doc();
    let transactions = 0;
    doc.on("afterTransaction", () => transactions++);
    const result = setupWorkspace(doc, { template: "para", name: "My Notes", userId: "u1" });
    expect(transactions).toBe(1);
    expect(readSettings(doc).name).toBe("My Notes");
    const root = childrenOf(doc, null);
    expect(root.map((n) => [n.title, n.icon, n.kind])).toEqual([
      ["Inbox", "lucide:inbox", "folder"],
      ["Projects", "lucide:folder-kanban", "folder"],
      ["Areas", "lucide:layers", "folder"],
      ["Resources", "lucide:library", "folder"],
      ["Archives", "lucide:archive", "folder"],
    ]);
    expect(readSettings(doc).inboxFolderId).toBe(root[0].id);
    expect(readSettings(doc).archiveFolderId).toBe(root[4].id);
    const inbox = childrenOf(doc, root[0].id);
    expect(inbox.map((n) => [n.title, n.mode])).toEqual([
      ["Welcome to Norvane", undefined],
      ["Welcome canvas", "canvas"],
    ]);
    expect(result.welcomePageId).toBe(inbox[0].id);
    expect(result.welcomeCanvasId).toBe(inbox[1].id);
    expect(result.welcomeText).toContain(`[Welcome canvas](qv:page:${inbox[1].id})`);
    expect(result.welcomeText!.match(/^- \[ \] /gm)).toHaveLength(6);
    expect(getNode(doc, inbox[0].id)!.createdBy).toBe("u1");
  });

  it("writes only the name for another template", () => {
    const doc = new Y.Doc();
    const result = setupWorkspace(doc, { template: "blank", name: "Work", userId: "u1" });
    expect(result.welcomePageId).toBeNull();
    expect(result.welcomeCanvasId).toBeNull();
    expect(result.welcomeText).toBeNull();
    expect(listNodes(doc)).toEqual([]);
    expect(readSettings(doc).name).toBe("Work");
  });
});
