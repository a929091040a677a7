import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, getNode, setEncrypted } from "@/content/index-doc";
import { encryptMenuItem, MENU_REASONS, type EncryptMenuState } from "@/e2ee/encrypt-pages-menu";
import { dialogTexts, failureText } from "@/e2ee/encrypt-pages-dialog";

const doc = new Y.Doc();
createNode(doc, { id: "f", kind: "folder", title: "F" });
createNode(doc, { id: "p", title: "P" });
createNode(doc, { id: "db", kind: "database", title: "Db" });
createNode(doc, { id: "row", title: "Row", parentId: "db" });
createNode(doc, { id: "e", title: "E" });
setEncrypted(doc, ["e"], true);
const ready: EncryptMenuState = { offered: true, readOnly: false, account: "unlocked", online: true, unsealing: [] };
const item = (id: string, s: Partial<EncryptMenuState> = {}) => encryptMenuItem(getNode(doc, id)!, doc, { ...ready, ...s });

describe("the node menu's encryption entry", () => {
  it.each([
    ["a page", "p", {}, { label: "Encrypt page…", direction: "encrypt" }],
    ["a database", "db", {}, { label: "Encrypt database…", direction: "encrypt" }],
    ["an encrypted page", "e", {}, { label: "Decrypt page…", direction: "decrypt" }],
    ["a page being decrypted", "e", { unsealing: ["e"] }, { label: "Finish decrypting…", direction: "decrypt" }],
    ["a row", "row", { readOnly: true }, { label: "Encrypt page…", direction: "encrypt", disabled: MENU_REASONS.rowsEncrypt }],
    ["a read-only workspace", "p", { readOnly: true, account: "locked" }, { label: "Encrypt page…", direction: "encrypt", disabled: MENU_REASONS.readOnly }],
    ["no encryption set up", "p", { account: "not-set-up" }, { label: "Encrypt page…", direction: "encrypt", disabled: MENU_REASONS.notSetUp, offerSettings: true }],
    ["offline while unlocked", "p", { online: false }, { label: "Encrypt page…", direction: "encrypt", disabled: MENU_REASONS.offline, offerSettings: true }],
    ["locked and offline", "e", { account: "locked", online: false }, { label: "Decrypt page…", direction: "decrypt", disabled: MENU_REASONS.locked, offerSettings: true }],
  ] as const)("%s", (_what, id, s, expected) => {
    expect(item(id, s)).toEqual(expected);
  });

  it("is absent on folders and where encryption is not offered", () => {
    expect(item("f")).toBeNull();
    expect(item("p", { offered: false })).toBeNull();
  });
});

describe("the dialog's texts", () => {
  it("names rows and sub-pages in the direction's words", () => {
    expect(dialogTexts({ title: "", database: true, direction: "encrypt", rows: 1, subPages: 0, selfInTarget: false })).toMatchObject({
      title: 'Encrypt "Untitled"?',
      rowsBox: "Also encrypt its 1 row",
      subBox: null,
    });
    expect(dialogTexts({ title: "Plans", database: false, direction: "decrypt", rows: 0, subPages: 3, selfInTarget: false })).toMatchObject({
      title: 'Decrypt "Plans"?',
      subBox: "Also decrypt its 3 encrypted sub-pages",
    });
    expect(dialogTexts({ title: "Plans", database: false, direction: "encrypt", rows: 0, subPages: 3, selfInTarget: true }).subBox).toBeNull();
    expect(failureText({ total: 3, done: 1, error: "Go online." }, "encrypt")).toBe("1 of 3 pages encrypted. Go online.");
  });
});
