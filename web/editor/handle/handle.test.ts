// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { dedent, editorsDestroyedAfterEach } from "../testing/harness";
import { blockIndex, type BlockEntry } from "../blockIndex";
import { chooseSlot, moveToSlot, slotsFor } from "./dropSlots";
import { blockMenuRows, DELETE_DATABASE_FAILED, turnIntoRows } from "./blockMenuRows";
import { submenuSide } from "../menus/submenuSide";
import { createEditorRuntime } from "../runtime";
import type { AskBlocksQuestion, EditorAiHost } from "../ai/types";

const make = editorsDestroyedAfterEach();

const byText = (entries: BlockEntry[], text: string) => entries.find((e) => e.node.firstChild?.textContent === text)!;

function drag(outline: string, dragged: string[], target: string, half: "upper" | "lower", wanted: number) {
  const t = make(dedent(outline));
  const index = blockIndex(t.editor.state.doc);
  const roots = dragged.map((d) => byText(index.entries, d));
  const slots = slotsFor(index, roots, byText(index.entries, target), half);
  const slot = chooseSlot(slots, wanted);
  const tr = t.editor.state.tr;
  const moved = slot ? moveToSlot(tr, roots, slot) : false;
  if (moved) t.editor.view.dispatch(tr);
  return { t, slots, moved };
}

describe("drop slots", () => {
  it.each([
    ["below a block, same level", "p: a\np: b\np: c", ["a"], "c", "lower", 0, "p: b\np: c\np: a"],
    ["above the first block", "p: a\np: b", ["b"], "a", "upper", 0, "p: b\np: a"],
    ["one step right nests as the last child", "p: a\np: b", ["b"], "a", "lower", 1, "p: a\n  p: b"],
    // Below the last child of a nested list, one indent step left: the parent's level.
    ["after a nested last child, one step left", "ul: a\n  ul: a1\np: x", ["x"], "a1", "lower", 0, "ul: a\n  ul: a1\np: x"],
    ["after a nested last child at its level", "ul: a\n  ul: a1\np: x\np: y", ["y"], "a1", "lower", 1, "ul: a\n  ul: a1\n  p: y\np: x"],
    ["between a parent and its first child", "ul: a\n  ul: a1\np: x", ["x"], "a", "lower", 1, "ul: a\n  p: x\n  ul: a1"],
  ])("%s", (_name, outline, dragged, target, half, wanted, expected) => {
    const { t } = drag(outline, dragged, target, half as "upper" | "lower", wanted);
    expect(t.outline().replace(/\|/g, "")).toBe(dedent(expected));
  });

  it("offers no slot inside the dragged blocks, and a drop that changes nothing is ignored", () => {
    const inside = drag("ul: a\n  ul: a1\np: x", ["a"], "a1", "lower", 1);
    expect(inside.slots).toEqual([]);
    const same = drag("p: a\np: b", ["a"], "a", "lower", 0);
    expect(same.moved).toBe(false);
  });
});

describe("block menu rows", () => {
  it("offers turn into, colour, duplicate and delete; moves and block links only with their host callbacks", () => {
    const t = make(dedent("p: a|\np: b"));
    const roots = [blockIndex(t.editor.state.doc).entries[0]];
    expect(blockMenuRows(t.editor, {}, roots, () => {}).map((r) => r.label)).toEqual(["Turn into", "Color", "Duplicate", "Delete"]);
    const host = { onCopyBlockLink: () => {}, moveBlocksToPage: () => {}, pages: { search: () => [] } };
    expect(blockMenuRows(t.editor, host, roots, () => {}).map((r) => r.label)).toEqual(["Turn into", "Color", "Duplicate", "Copy link to block", "Move to…", "Delete"]);
  });

  it("a table offers its own rows and no Turn into; a bookmark its link rows", () => {
    const t = make(dedent("p: a|"));
    const schema = t.editor.state.schema;
    const cell = () => schema.nodes.tableCell.create();
    const table = schema.nodes.table.create(null, [schema.nodes.tableRow.create(null, [cell(), cell()])]);
    t.editor.view.dispatch(t.editor.state.tr.replaceWith(2, 2 + t.editor.state.doc.firstChild!.firstChild!.firstChild!.nodeSize, table));
    const roots = [blockIndex(t.editor.state.doc).entries[0]];
    expect(blockMenuRows(t.editor, {}, roots, () => {}).map((r) => r.label)).toEqual(["Fit to width", "Header row", "Header column", "Color", "Duplicate", "Delete"]);
    const bookmark = schema.nodes.bookmark.create({ url: "https://example.com" });
    t.editor.view.dispatch(t.editor.state.tr.replaceWith(2, 2 + t.editor.state.doc.firstChild!.firstChild!.firstChild!.nodeSize, bookmark));
    const b = [blockIndex(t.editor.state.doc).entries[0]];
    const rows = blockMenuRows(t.editor, {}, b, () => {});
    expect(rows.map((r) => r.label)).toEqual(["Turn into", "Color", "Duplicate", "Copy link", "Turn into link", "Delete"]);
    rows.find((r) => r.id === "toLink")!.run!();
    const p = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
    expect([p.type.name, p.textContent, p.firstChild!.marks[0].attrs.href]).toEqual(["paragraph", "https://example.com", "https://example.com"]);
  });

  it("Delete database shows for this page's own database and trashes it before removing the block", async () => {
    const t = make(dedent("p: a|\np: b"));
    const schema = t.editor.state.schema;
    const first = t.editor.state.doc.firstChild!.firstChild!.firstChild!;
    t.editor.view.dispatch(t.editor.state.tr.replaceWith(2, 2 + first.nodeSize, schema.nodes.database.create({ databaseId: "D1" })));
    const roots = () => [blockIndex(t.editor.state.doc).entries[0]];
    const trashed: string[] = [];
    let fail = false;
    const host = (livesHere: boolean) => ({
      databases: {
        livesHere: (id: string) => livesHere && id === "D1",
        trash: async (id: string) => {
          if (fail) throw new Error("offline");
          trashed.push(id);
        },
      },
    });
    const labels = (h: object) => blockMenuRows(t.editor, h, roots(), () => {}).map((r) => r.label);
    expect(labels(host(false))).not.toContain("Delete database");
    expect(labels(host(true)).slice(-2)).toEqual(["Delete database", "Delete"]);

    const notices: string[] = [];
    const run = () => blockMenuRows(t.editor, host(true), roots(), (m) => notices.push(m)).find((r) => r.id === "deleteDatabase")!.run!();
    fail = true;
    run();
    await vi.waitFor(() => expect(notices).toEqual([DELETE_DATABASE_FAILED]));
    expect(t.editor.state.doc.firstChild!.firstChild!.firstChild!.type.name).toBe("database");

    fail = false;
    run();
    await vi.waitFor(() => expect(trashed).toEqual(["D1"]));
    expect(t.outline().replace(/\|/g, "")).toBe("p: b");
  });

  it("Ask AI shows while the chat can take blocks, set apart before Delete, and hands the menu's blocks over", () => {
    const t = make(dedent("p: first   block of text that runs long|\nh2: Plans\np: tail"));
    const roots = blockIndex(t.editor.state.doc).entries.slice(0, 2);
    const asked: AskBlocksQuestion[] = [];
    const ai = (chat: boolean | undefined): EditorAiHost => ({
      available: () => true,
      unavailableReason: () => null,
      stream: async function* () {},
      askBlocks: (q) => asked.push(q),
      ...(chat === undefined ? {} : { chatAvailable: () => chat }),
    });
    const rows = (chat: boolean | undefined) => {
      const host = { ai: ai(chat) };
      return blockMenuRows(t.editor, host, roots, () => {}, createEditorRuntime(() => host));
    };
    expect(rows(false).map((r) => r.id)).not.toContain("askAi");
    expect(rows(undefined).map((r) => r.id)).toContain("askAi");
    const shown = rows(true);
    expect(shown.slice(-2).map((r) => [r.label, r.separated ?? false])).toEqual([["Ask AI", true], ["Delete", true]]);
    shown.find((r) => r.id === "askAi")!.run!();
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatchObject({ blockIds: roots.map((r) => r.id), blockCount: 2, preview: "first block of text that runs long" });
    expect(asked[0].markdown).toBe("first   block of text that runs long\n\n## Plans");
  });

  it("turning three blocks of one group into columns offers only the count 3; the shared type is checked", () => {
    const t = make(dedent("h2: a|\nh2: b\nh2: c"));
    const roots = blockIndex(t.editor.state.doc).entries;
    const rows = turnIntoRows(t.editor, roots);
    expect(rows.filter((r) => r.checked).map((r) => r.label)).toEqual(["Heading 2"]);
    expect(rows.filter((r) => r.id.startsWith("columns") && !r.disabled).map((r) => r.label)).toEqual(["3 columns"]);
    rows.find((r) => r.label === "Quote")!.run();
    expect(t.outline().replace(/\|/g, "")).toBe(dedent("quote: a\nquote: b\nquote: c"));
  });
});

describe("submenu side", () => {
  // Row 200 px wide; the submenu overlaps it by 4 px; window 1000 px wide.
  it.each([
    ["plenty of room on the right", 100, 220, "right"],
    ["ends exactly 8 px from the edge", 576, 220, "right"],
    ["would end 7 px from the edge", 577, 220, "left"],
    ["row at the right edge", 780, 220, "left"],
    ["no room either side, more on the right", 10, 1200, "right"],
  ])("%s", (_name, left, width, side) => {
    expect(submenuSide({ left, right: left + 200 }, width, 1000)).toBe(side);
  });
});
