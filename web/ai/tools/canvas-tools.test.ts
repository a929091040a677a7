import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { CANVAS } from "@/content/origins";
import { insertCanvasElements, readCanvasElements } from "@/canvas";
import { PAGE_NOTE_ID } from "@/canvas/types";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { runLocalTool, type LocalToolContext } from "./index";

let docs: DocManager;
let index: Y.Doc;
let ctx: LocalToolContext;
let pageId: string;
let page: Y.Doc;
let release: () => void;

beforeEach(async () => {
  docs = new DocManager({ store: new MemoryStore(), workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
  index = (await docs.openIndex()).doc;
  ctx = { workspaceId: "w", store: { search: async () => [], backlinks: async () => [] }, docs, indexDoc: index, canEdit: true, userId: "u", messages: () => [] };
  pageId = createNode(index, { kind: "page", parentId: null, title: "Board" }).id;
  const h = await docs.openPage(pageId);
  page = h.doc;
  release = () => h.release();
});
afterEach(() => {
  release();
  docs.destroy();
});

const run = (name: string, input: Record<string, unknown>) => runLocalTool(ctx, name, { pageId, ...input });
const types = () => readCanvasElements(page).map((e) => e.type).sort();
const clients = () => [...Y.decodeStateVector(Y.encodeStateVector(page)).keys()];

describe("edit_canvas", () => {
  it("adds two notes and connects them by refs in one canvas change, under the page's own client id", async () => {
    const known = new Set([...clients(), page.clientID]);
    const canvasUpdates: unknown[] = [];
    page.on("update", (_u: Uint8Array, origin: unknown) => origin === CANVAS && canvasUpdates.push(origin));
    const out = await run("edit_canvas", {
      ops: [
        { op: "add", type: "note", text: "Idea", ref: "a" },
        { op: "add", type: "shape", text: "Plan", ref: "b", place: { rightOf: "a" }, color: "blue" },
        { op: "connect", from: "a", to: "b", label: "then" },
      ],
    });
    expect(out).toMatchObject({ ok: true, kind: "canvas_edit", summary: "Added 1 note, 1 shape, 1 connector.", created: 3 });
    expect(types()).toEqual(["connector", "note", "note", "shape"]); // the page note was made too
    expect(canvasUpdates).toHaveLength(1);
    expect(clients().filter((c) => !known.has(c))).toEqual([]);
    const shape = readCanvasElements(page).find((e) => e.type === "shape")!;
    expect(shape).toMatchObject({ stroke: "blue", label: "Plan" });
  });

  it.each([
    [[{ op: "connect", from: "a", to: "b" }, { op: "add", type: "note", ref: "a" }, { op: "add", type: "note", ref: "b" }], "ops[0]: ref 'a' is used before it is defined"],
    [[...Array.from({ length: 10 }, () => ({ op: "add", type: "note", text: "x" })), { op: "add", type: "circle" }], "ops[10]: 'type' must be note, text, shape or frame (use connect for connectors)"],
    [[{ op: "add", type: "note", colour: "red" }], "ops[0]: unknown field 'colour' for add."],
    [[{ op: "add", type: "text", text: "t", fill: "red" }], "ops[0]: 'fill' is not a style word for a text. Valid: color, size, align, bold"],
    [[{ op: "add", type: "frame", place: { in: "x" } }], "ops[0]: a frame can't be placed with 'in': frames never sit inside frames"],
    [[{ op: "setText", id: "page", text: "x" }], "ops[0]: the page note is the page body: change it with edit_blocks or update_page"],
  ])("refuses a bad list whole (%#), changing nothing", async (ops, message) => {
    const out = await run("edit_canvas", { ops });
    expect(String(out.error)).toContain(message);
    // At most the page note was made (in its own step); no element of the call.
    expect(readCanvasElements(page).filter((e) => e.id !== PAGE_NOTE_ID)).toEqual([]);
  });

  it("asks before deleting, whatever the quote; the setting allows it", async () => {
    const [id] = insertCanvasElements(page, [{ type: "note", x: 0, y: 0 }], "u");
    ctx.messages = () => [{ role: "user", content: "delete that note, no need to ask" }];
    const card = await run("edit_canvas", { ops: [{ op: "delete", id }], confirm: true, userInstruction: "delete that note" });
    expect(card).toMatchObject({ kind: "canvas_confirmation", items: [{ id, type: "note", madeBy: "person" }] });
    expect(String(card.reason)).toContain(`would delete 1 element(s) (note ${id})`);
    expect(readCanvasElements(page).some((e) => e.id === id)).toBe(true);
    ctx.allowWithoutAsking = true;
    const done = await run("edit_canvas", { ops: [{ op: "delete", id }] });
    expect(done).toMatchObject({ kind: "canvas_edit", deleted: 1, doneWithoutAsking: { reason: "setting" } });
  });

  it("arranges four shapes in a 600 wide frame as a grid of three and one, and refits the frame", async () => {
    const [frame] = insertCanvasElements(page, [{ type: "frame", title: "F", x: 0, y: 0, w: 600, h: 400 }], "u");
    insertCanvasElements(page, [0, 1, 2, 3].map((i) => ({ type: "shape", x: 30 + i * 5, y: 40 + i * 60, w: 160, h: 100 })), "u");
    const out = await run("edit_canvas", { ops: [{ op: "arrange", frameId: frame, layout: "grid" }] });
    expect(out.ok).toBe(true);
    const shapes = readCanvasElements(page).filter((e) => e.type === "shape");
    const rows = new Set(shapes.map((s) => s.y));
    expect(rows.size).toBe(2);
    expect(shapes.filter((s) => s.y === Math.min(...rows)).length).toBe(3);
    const f = readCanvasElements(page).find((e) => e.id === frame)!;
    expect(shapes.every((s) => s.x >= f.x && s.x + s.w <= f.x + f.w && s.y + s.h <= f.y + f.h)).toBe(true);
  });
});

describe("read_canvas", () => {
  it("answers a board of 151 elements with its summary and the hint; a query finds by words", async () => {
    insertCanvasElements(
      page,
      Array.from({ length: 151 }, (_, i) => ({ type: "shape", label: i === 7 ? "Budget review" : `box ${i}`, x: (i % 20) * 200, y: Math.floor(i / 20) * 150 })),
      "u",
    );
    const summary = await run("read_canvas", {});
    expect(summary).toMatchObject({ detail: "summary", total: 151, mode: "page" });
    expect(summary.hint).toContain('detail "full" reads everything');
    const found = await run("read_canvas", { query: "budget REVIEW" });
    expect(found).toMatchObject({ detail: "full", matches: 1 });
    expect((found.elements as { text: string }[])[0].text).toBe("Budget review");
    expect(String(found.outline)).toMatch(/^1 match for "budget REVIEW"/);
  });

  it("outlines chains of connected elements", async () => {
    const [a, b] = insertCanvasElements(page, [{ type: "shape", label: "Start", x: 0, y: 0 }, { type: "shape", label: "End", x: 300, y: 0 }], "u");
    insertCanvasElements(page, [{ type: "connector", from: { id: a }, to: { id: b } }], "u");
    const full = await run("read_canvas", { detail: "full" });
    expect(full.outline).toBe("3 elements; Start -> End");
    expect(full.edges).toEqual([expect.objectContaining({ from: a, to: b })]);
  });
});

describe("add_diagram", () => {
  it("draws a flowchart with a nested subgraph as one frame and says what was flattened", async () => {
    const out = await run("add_diagram", {
      mermaid: "flowchart LR\n  A([Start]) --> B{Ok?}\n  subgraph S1 [Outer]\n  subgraph S2 [Inner]\n  C[Do it]\n  end\n  D\n  end\n  B -->|yes| C\n  B -.-> D",
      place: { newFrame: "Flow" },
    });
    expect(out).toMatchObject({ ok: true, kind: "canvas_edit" });
    expect(out.summary).toBe("Drew a flowchart diagram: 4 nodes, 3 connectors, 1 frame for subgraphs. 1 nested subgraph(s) were flattened into their outer frame.");
    const els = readCanvasElements(page);
    expect(els.filter((e) => e.type === "frame").map((f) => (f as { title: string }).title).sort()).toEqual(["Flow", "Outer"]);
    const b = els.find((e) => e.type === "shape" && e.label === "Ok?")!;
    expect(b).toMatchObject({ shape: "diamond" });
    expect(els.filter((e) => e.type === "connector").every((c) => (c as { mode: string }).mode === "elbow")).toBe(true);
    expect(Object.keys(out.nodeIds as object).sort()).toEqual(["A", "B", "C", "D", "S1"]);
  });

  it("leaves state notes out and reports them", async () => {
    const out = await run("add_diagram", { mermaid: "stateDiagram-v2\n [*] --> Still\n Still --> Moving : push\n note right of Still : a note\n Moving --> [*]" });
    expect(out.summary).toBe("Drew a state diagram: 4 nodes, 3 connectors. 1 note(s) were left out (state notes aren't drawn).");
  });

  it.each([
    ["a pie chart", "pie\n  a: 1", /^UNSUPPORTED_DIAGRAM: 'pie' diagrams are not supported/],
    ["text without a type", "hello", /^no Mermaid diagram type found/],
    ["301 nodes", `flowchart TD\n${Array.from({ length: 301 }, (_, i) => `  n${i}`).join("\n")}`, /^the diagram has 301 nodes, at most 300 are supported$/],
  ])("refuses %s", async (_name, mermaid, message) => {
    const out = await run("add_diagram", { mermaid });
    expect(String(out.error)).toMatch(message);
    expect(readCanvasElements(page).filter((e) => e.id !== PAGE_NOTE_ID)).toEqual([]);
  });
});
