import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { appendBlocks, blockContainer, blockTexts, isEmptyPage, paragraph, yDocToTree } from "@/content/blocks";
import {
  childrenOf,
  createNode,
  getNode,
  setEncrypted,
  setSpecialFolder,
  trashNode,
  trashItems,
} from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { isExpanded, isFavorite, isPinned, setEncryptNewPages } from "@/content/user-doc";
import { initDatabase, rowsMap, templatesMap, viewsMap } from "@/databases";
import { LOCKED_NOTICE } from "./encryption";
import { createTreeActions } from "./tree-actions";
import { fixture } from "./test-fixture";

const texts = (doc: Y.Doc) => blockTexts(yDocToTree(doc)).map((b) => b.text);
const messages = (f: { notices: { message: string }[] }) => f.notices.map((n) => n.message);

describe("creating nodes", () => {
  it("puts a new page in the usable inbox, else at the root, and opens, expands and seeds it", async () => {
    const f = fixture({
      fill: (d) => {
        createNode(d, { id: "inbox", kind: "folder", title: "Inbox" });
        setSpecialFolder(d, "inbox", "inbox");
      },
    });
    const first = f.actions.newPage()!;
    expect(first.parentId).toBe("inbox");
    expect(isExpanded(f.user, "inbox")).toBe(true);
    expect(f.opened).toEqual([`p:${first.id}`]);
    await f.settle();
    const body = f.page(first.id);
    expect(body.getXmlFragment("content").length > 0 && isEmptyPage(body)).toBe(true);

    trashNode(f.index, "inbox");
    expect(f.actions.newPage()!.parentId).toBeNull();
    expect(f.actions.newPage(null)!.parentId).toBeNull();
  });

  it.each([
    ["encrypted parent, locked", { parentEncrypted: true, unlocked: false }, undefined, true],
    ["encrypted parent, unlocked", { parentEncrypted: true, unlocked: true }, true, false],
    ["switch on, unlocked", { switchOn: true, unlocked: true }, true, false],
    ["switch on, locked", { switchOn: true, unlocked: false }, undefined, true],
    ["switch on, under a database", { switchOn: true, unlocked: true, parentDb: true }, undefined, false],
    ["plain parent, switch off", { unlocked: true }, undefined, false],
  ] as const)("inherits encryption: %s", (_name, c, encrypted, lockedNotice) => {
    const cfg = c as { parentEncrypted?: boolean; unlocked: boolean; switchOn?: boolean; parentDb?: boolean };
    const f = fixture({
      unlocked: cfg.unlocked,
      fill: (d) => {
        createNode(d, { id: "parent", kind: cfg.parentDb ? "database" : "page" });
        if (cfg.parentEncrypted) setEncrypted(d, ["parent"], true);
      },
    });
    if (cfg.switchOn) setEncryptNewPages(f.user, true);
    const node = f.actions.newPage("parent")!;
    expect(getNode(f.index, node.id)!.encrypted).toBe(encrypted);
    expect(messages(f).includes(LOCKED_NOTICE)).toBe(lockedNotice);
  });

  it.each([
    ["ends unlocked: stays encrypted", true, true, false],
    ["ends locked: turns plain with the notice", false, undefined, true],
  ] as const)("a page made while the lock state is still read starts encrypted and %s", async (_name, open, encrypted, lockedNotice) => {
    let settle!: (open: boolean) => void;
    const f = fixture({ unlocked: false, settling: new Promise((r) => (settle = r)) });
    setEncryptNewPages(f.user, true);
    const node = f.actions.newPage(null)!;
    expect(getNode(f.index, node.id)!.encrypted).toBe(true);
    expect(messages(f)).not.toContain(LOCKED_NOTICE);
    settle(open);
    await f.settle();
    expect(getNode(f.index, node.id)!.encrypted).toBe(encrypted);
    expect(messages(f).includes(LOCKED_NOTICE)).toBe(lockedNotice);
  });

  it("a new folder goes into renaming; a new database gets its table view", async () => {
    const f = fixture();
    const folder = f.actions.newFolder()!;
    expect(f.renaming).toEqual([folder.id]);
    const db = f.actions.newDatabase(folder.id)!;
    expect(db.parentId).toBe(folder.id);
    expect(f.opened).toEqual([`d:${db.id}`]);
    await f.settle();
    const views = [...viewsMap(f.db(db.id)).values()].map((v) => v.get("type"));
    expect(views).toEqual(["table"]);
  });

  it("creates a titled sub-page under a journal day that did not exist, with its blocks, without opening it", async () => {
    const f = fixture();
    const node = f.actions.createSubPage("missing", "Notes", [blockContainer(paragraph([{ type: "text", text: "hello" }]))], "2025-03-01")!;
    expect(node.parentId).toBe(journalId("2025-03-01"));
    expect(node.title).toBe("Notes");
    expect(f.opened).toEqual([]);
    await f.settle();
    expect(texts(f.page(node.id))).toEqual(["hello"]);
  });
});

describe("moving", () => {
  const tree = (d: Y.Doc) => {
    createNode(d, { id: "a", kind: "folder", title: "A" });
    createNode(d, { id: "a1", kind: "folder", parentId: "a", title: "A1" });
    createNode(d, { id: "b", kind: "folder", title: "B" });
    createNode(d, { id: "p", title: "Plan" });
    createNode(d, { id: "db", kind: "database" });
    createNode(d, { id: "secret", title: "Secret" });
    setEncrypted(d, ["secret"], true);
  };

  it("refuses a folder into its own child with one notice and no change", () => {
    const f = fixture({ fill: tree });
    expect(f.actions.moveTo("a", "a1")).toBe(false);
    expect(getNode(f.index, "a")!.parentId).toBeNull();
    expect(messages(f)).toEqual(["It can't be moved there"]);
    expect(f.undo.undoStack).toHaveLength(0);
  });

  it("moves with a notice naming the target, expands it, and one Undo reverts exactly the move", () => {
    const f = fixture({ fill: tree });
    f.actions.rename("p", "Plan B");
    expect(f.actions.moveTo("p", "b")).toBe(true);
    expect(messages(f)).toEqual(['Moved to "B"']);
    expect(isExpanded(f.user, "b")).toBe(true);
    f.notices[0].buttons!.find((b) => b.label === "Undo")!.run();
    expect(getNode(f.index, "p")).toMatchObject({ parentId: null, title: "Plan B" });
    f.actions.moveTo("a1", null);
    expect(messages(f)[1]).toBe("Moved to the workspace root");
  });

  it("Undo of a move keeps another device's rename of the same node", () => {
    const f = fixture({ fill: tree });
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(f.index));
    f.actions.moveTo("p", "b");
    other.transact(() => (other.getMap("nodes").get("p") as Y.Map<unknown>).set("title", "Remote"), "remote-sync");
    Y.applyUpdate(f.index, Y.encodeStateAsUpdate(other), "remote-sync");
    f.notices[0].buttons![0].run();
    expect(getNode(f.index, "p")).toMatchObject({ parentId: null, title: "Remote" });
  });

  it("offers to encrypt a plain page moved under an encrypted one", () => {
    const f = fixture({ fill: tree });
    f.actions.moveTo("p", "secret");
    expect(f.notices[0].message).toBe('Moved to "Secret". It isn\'t encrypted.');
    expect(f.notices[0].buttons!.map((b) => b.label)).toEqual(["Encrypt it too", "Undo"]);
  });

  it("answers a refused drop with false and no notice; a reorder says the node's own title", () => {
    const f = fixture({ fill: tree });
    expect(f.actions.dropMove("b", "db", {})).toBe(false);
    expect(f.actions.dropMove("a", "a1", {})).toBe(false);
    expect(f.notices).toEqual([]);
    expect(f.actions.dropMove("p", null, { before: "a" })).toBe(true);
    expect(childrenOf(f.index, null).map((n) => n.id)[0]).toBe("p");
    expect(messages(f)).toEqual(['Moved "Plan"']);
    expect(f.actions.dropMove("p", "db", {})).toBe(true);
    expect(getNode(f.index, "p")!.parentId).toBe("db");
  });
});

describe("duplicating", () => {
  it("copies titled and untitled pages right below the source with the whole body", async () => {
    const f = fixture({
      fill: (d) => {
        createNode(d, { id: "src", title: "Plan", icon: "🌱" });
        createNode(d, { id: "blank" });
        createNode(d, { id: "next", title: "Next" });
      },
    });
    const src = f.page("src");
    appendBlocks(src, [blockContainer(paragraph([{ type: "text", text: "body" }]))]);

    const copy = (await f.actions.duplicate("src"))!;
    expect(copy).toMatchObject({ title: "Plan (copy)", icon: "🌱" });
    expect(childrenOf(f.index, null).map((n) => n.id)).toEqual(["src", copy.id, "blank", "next"]);
    expect(texts(f.page(copy.id))).toEqual(["body"]);

    const blank = (await f.actions.duplicate("blank"))!;
    expect(blank.title).toBe("");
    expect(f.opened).toEqual([`p:${copy.id}`, `p:${blank.id}`]);
  });

  it("refuses a locked encrypted page and keeps an unlocked copy encrypted", async () => {
    const fill = (d: Y.Doc) => {
      createNode(d, { id: "s", title: "S" });
      setEncrypted(d, ["s"], true);
    };
    const locked = fixture({ fill });
    expect(await locked.actions.duplicate("s")).toBeNull();
    expect(messages(locked)).toEqual(["Unlock encrypted pages to duplicate this page"]);
    const open = fixture({ fill, unlocked: true });
    expect((await open.actions.duplicate("s"))!.encrypted).toBe(true);
  });
});

describe("deleting forever", () => {
  const withDatabase = (f: ReturnType<typeof fixture>) => {
    createNode(f.index, { id: "db", kind: "database" });
    createNode(f.index, { id: "r1", parentId: "db" });
    createNode(f.index, { id: "r2", parentId: "db" });
    createNode(f.index, { id: "sub", parentId: "r1" });
    const db = f.db("db");
    const init = initDatabase(db, "u1", "table")!;
    db.transact(() => {
      for (const id of ["r1", "r2"]) rowsMap(db).set(id, new Y.Map());
      templatesMap(db).set("t1", new Y.Map());
      const order = viewsMap(db).get(init.viewId)!.get("cardOrder") as Y.Map<unknown>;
      order.set("r1", "a0");
      order.set("r2", "a1");
    });
    return init;
  };

  it("removes a database's own documents, its rows', their sub-pages' and its row templates'", async () => {
    const f = fixture();
    withDatabase(f);
    await f.actions.deleteForever("db");
    expect(getNode(f.index, "r1")).toBeNull();
    const plain = f.deleted.filter((n) => !n.includes(":epage:") && !n.includes(":edb:")).sort();
    expect(plain).toEqual(["ws:w1:db:db", "ws:w1:page:r1", "ws:w1:page:r2", "ws:w1:page:sub", "ws:w1:page:t1"]);
    expect(f.deleted).toContain("ws:w1:epage:t1");
    expect(f.deleted).toContain("ws:w1:edb:db");
    expect(f.meta.get("e2ee_sealed:ws:w1:epage:r2")).toBeNull();
  });

  it("takes a single row out of its database's rows and card orders", async () => {
    const f = fixture();
    const init = withDatabase(f);
    await f.actions.deleteForever("r1");
    const db = f.db("db");
    expect([...rowsMap(db).keys()]).toEqual(["r2"]);
    expect([...(viewsMap(db).get(init.viewId)!.get("cardOrder") as Y.Map<unknown>).keys()]).toEqual(["r2"]);
    expect(f.deleted).not.toContain("ws:w1:db:db");
  });

  it("empties the trash, including a node trashed before its folder, and leaves nothing to undo", async () => {
    const f = fixture({
      fill: (d) => {
        createNode(d, { id: "f", kind: "folder" });
        createNode(d, { id: "c", parentId: "f" });
        createNode(d, { id: "keep" });
      },
    });
    f.actions.trash("c");
    f.actions.trash("f");
    expect(messages(f)).toEqual(["Moved to trash", "Moved to trash"]);
    await f.actions.emptyTrash();
    expect(trashItems(f.index)).toEqual([]);
    expect(getNode(f.index, "keep")).not.toBeNull();
    expect(f.undo.undoStack).toHaveLength(0);
  });
});

describe("read-only workspaces", () => {
  const fill = (d: Y.Doc) => {
    createNode(d, { id: "p", title: "P" });
    createNode(d, { id: journalId("2025-03-04"), journalDate: "2025-03-04" });
  };

  it("lets a viewer keep favorites and pins, and refuses edits with the viewer notice", () => {
    const f = fixture({ readOnly: "viewer", fill });
    f.actions.toggleFavorite("p");
    f.actions.togglePin("p");
    expect(isFavorite(f.user, "p") && isPinned(f.user, "p")).toBe(true);
    f.actions.rename("p", "Q");
    expect(getNode(f.index, "p")!.title).toBe("P");
    expect(messages(f)).toEqual(["You can view this workspace"]);
  });

  it.each([
    ["removed", "You no longer have access to this workspace"],
    ["signed-out", "These notes are read-only until you sign in"],
  ] as const)("%s: favorites are refused too, opening still works", (reason, text) => {
    const f = fixture({ readOnly: reason, fill });
    f.actions.toggleFavorite("p");
    expect(isFavorite(f.user, "p")).toBe(false);
    expect(f.actions.newPage()).toBeNull();
    f.actions.openNode("p");
    expect(f.opened).toEqual(["p:p"]);
    expect(messages(f)).toEqual([text, text]);
  });

  it("opens today's journal only when it already exists", () => {
    const f = fixture({ readOnly: "viewer", fill });
    f.actions.openJournal();
    f.actions.openJournal("2025-03-05");
    expect(f.opened).toEqual([`p:${journalId("2025-03-04")}`]);
    expect(getNode(f.index, journalId("2025-03-05"))).toBeNull();
    expect(messages(f)).toEqual(["You can view this workspace"]);
  });
});

describe("links", () => {
  it("copies page, database and block addresses, and reports a refused clipboard", async () => {
    const f = fixture({ fill: (d) => void createNode(d, { id: "d", kind: "database" }) });
    const copied: string[] = [];
    const make = (copyText: (t: string) => Promise<void>) =>
      createTreeActions({
        workspaceId: "w1",
        indexDoc: f.index,
        userDoc: f.user,
        userId: "u1",
        docs: { openPage: () => Promise.reject(new Error("x")), openDatabase: () => Promise.reject(new Error("x")) },
        store: { deleteDoc: async () => {}, setMeta: async () => {} },
        undo: null,
        navigate: { page() {}, database() {}, folder() {} },
        renaming: { set() {} },
        access: { readOnly: false, reason: null },
        notify: (n) => void f.notices.push(n),
        baseUrl: "app://x/",
        copyText,
      });
    const ok = make(async (t) => void copied.push(t));
    await ok.copyLink("d");
    await ok.copyLink("p1");
    await ok.copyBlockLink("p1", "b1");
    expect(copied).toEqual(["app://x/w/w1/d/d", "app://x/w/w1/p/p1", "app://x/w/w1/p/p1#b1"]);
    await make(() => Promise.reject(new Error("denied"))).copyLink("d");
    expect(messages(f)).toEqual(["Link copied", "Link copied", "Link copied", "Could not copy the link"]);
  });
});
