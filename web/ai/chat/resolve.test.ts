import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type * as Y from "yjs";
import { createNode, isInTrash, trashNode } from "@/content/index-doc";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { runLocalTool, type LocalToolContext } from "@/ai/tools";
import { pageHolds, resolveConfirmation, revertChange, undoThroughActivity } from "./resolve";
import { readToolAnswer, type DeleteConfirmation, type SchemaConfirmation } from "./tool-records";

let docs: DocManager;
let index: Y.Doc;
let tools: LocalToolContext;

beforeEach(async () => {
  docs = new DocManager({ store: new MemoryStore(), workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
  index = (await docs.openIndex()).doc;
  tools = { workspaceId: "w", store: { search: async () => [], backlinks: async () => [] }, docs, indexDoc: index, canEdit: true, messages: () => [] };
});
afterEach(() => docs.destroy());

const deleteCard = async (id: string) => readToolAnswer("delete_node", await runLocalTool(tools, "delete_node", { nodeId: id })).confirmation as DeleteConfirmation;

describe("delete cards", () => {
  it("cancel trashes nothing; confirm trashes and tells the model", async () => {
    const page = createNode(index, { kind: "page", parentId: null, title: "Draft" });
    const card = await deleteCard(page.id);
    expect(await resolveConfirmation({ tools, readOnly: false }, { type: "delete", card }, false)).toEqual({
      status: "cancelled",
      followUp: 'Cancelled deleting page "Draft". Please continue without deleting it.',
    });
    expect(isInTrash(index, page.id)).toBe(false);
    const done = await resolveConfirmation({ tools, readOnly: false }, { type: "delete", card }, true);
    expect(done).toMatchObject({ status: "confirmed", notice: { text: 'Moved "Draft" to Trash' }, followUp: 'Confirmed: moved page "Draft" to Trash. Please continue.' });
    expect(isInTrash(index, page.id)).toBe(true);
  });

  it("a page trashed meanwhile still reads as confirmed; read-only decides nothing", async () => {
    const page = createNode(index, { kind: "page", parentId: null, title: "Draft" });
    const card = await deleteCard(page.id);
    expect(await resolveConfirmation({ tools, readOnly: true }, { type: "delete", card }, true)).toEqual({ notice: { text: "This workspace is read-only", error: true } });
    trashNode(index, page.id);
    const done = await resolveConfirmation({ tools, readOnly: false }, { type: "delete", card }, true);
    expect(done.notice?.text).toBe('"Draft" was already moved to Trash');
    expect(done.followUp).toBe('Confirmed: moved page "Draft" to Trash. Please continue.');
  });

  it("a failed move cancels the card and says so to the model", async () => {
    const page = createNode(index, { kind: "page", parentId: null, title: "Draft" });
    const card = await deleteCard(page.id);
    const broken = { ...tools, indexStep: () => { throw new Error("disk full"); } } as LocalToolContext;
    const out = await resolveConfirmation({ tools: broken, readOnly: false }, { type: "delete", card }, true);
    expect(out).toMatchObject({ status: "cancelled", followUp: 'Could not delete page "Draft": disk full. Please continue without it.' });
  });
});

describe("schema cards", () => {
  it("plans again on confirm and asks again when more values would be cleared", async () => {
    const db = await runLocalTool(tools, "create_database", { title: "Books", properties: [{ name: "Pages", type: "number" }] });
    await runLocalTool(tools, "add_database_row", { databaseId: db.dbId, title: "A", cells: { Pages: 1 } });
    const card = readToolAnswer("delete_database_property", await runLocalTool(tools, "delete_database_property", { databaseId: db.dbId, property: "Pages" }))
      .schemaConfirmation as SchemaConfirmation;
    expect(card.cleared).toBe(1);
    await runLocalTool(tools, "add_database_row", { databaseId: db.dbId, title: "B", cells: { Pages: 2 } });
    expect(await resolveConfirmation({ tools, readOnly: false }, { type: "schema", card }, true)).toEqual({ askAgain: { cleared: 2 } });
    const out = await resolveConfirmation({ tools, readOnly: false }, { type: "schema", card: { ...card, cleared: 2 } }, true);
    expect(out.followUp).toBe("Confirmed: deleted property Pages from Books (2 values cleared). Please continue.");
    expect((await resolveConfirmation({ tools, readOnly: false }, { type: "schema", card }, false)).followUp).toBe(
      "Cancelled deleting property Pages from Books. Please continue without it.",
    );
  });
});

describe("undoing a page edit", () => {
  it("sees a later change and restores the old body when asked to", async () => {
    const made = await runLocalTool(tools, "create_page", { title: "Poem", markdown: "roses" });
    const edit = readToolAnswer("update_page", await runLocalTool(tools, "update_page", { pageId: made.pageId, markdown: "violets" })).change!;
    expect(await pageHolds(tools, edit.pageId, edit.afterMarkdown)).toBe(true);
    await runLocalTool(tools, "edit_blocks", { pageId: made.pageId, ops: [{ insert: "later", after: "end" }] });
    expect(await pageHolds(tools, edit.pageId, edit.afterMarkdown)).toBe(false);
    expect(await revertChange(tools, edit, true, false)).toEqual({ ok: true, notice: { text: "Reverted AI change" } });
    expect(await pageHolds(tools, edit.pageId, edit.beforeMarkdown)).toBe(true);
  });
});

describe("undoing the server assistant's change through the activity log", () => {
  it.each<[string, "done" | "conflict", boolean, boolean, string[]]>([
    ["undone at once", "done", false, true, ["undo"]],
    ["changed since, undone anyway", "conflict", true, true, ["undo", "ask", "force"]],
    ["changed since, kept", "conflict", false, false, ["undo", "ask"]],
  ])("%s", async (_name, first, anyway, undone, calls) => {
    const seen: string[] = [];
    const undo = async (force: boolean) => (seen.push(force ? "force" : "undo"), force ? "done" : first);
    expect(await undoThroughActivity(undo, async () => (seen.push("ask"), anyway))).toBe(undone);
    expect(seen).toEqual(calls);
  });

  it("lets a failure through for the card to show", async () => {
    await expect(undoThroughActivity(async () => Promise.reject(new Error("Entry not found")), async () => true)).rejects.toThrow("Entry not found");
  });
});
