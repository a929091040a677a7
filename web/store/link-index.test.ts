import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createNode, trashNode } from "@/content/index-doc";
import { c, doc, p, txt } from "@/content/blocks/testTrees";
import type { JsonNode } from "@/content/blocks/types";
import { treeToYDoc, writeTreeToFragment } from "@/content/blocks/ydoc";
import { insertCanvasElements } from "@/canvas/writes/insert";
import { createFakeEndpoint, type FakeEndpoint } from "@/store/fake-endpoint";
import { createFixture, WS } from "@/store/search-fixture";
import type { Backlink, LinkEdge, UnlinkedMention } from "@/store/link-index";
import { mentionTokens } from "@/store/link-index";
import type { WorkerReply } from "@/store/protocol";
import { createWorkerHost } from "@/store/worker-host";

const mention = (pageId: string): JsonNode => ({ type: "pageMention", attrs: { pageId } });
const linked = (text: string, href: string): JsonNode => txt(text, [{ type: "link", attrs: { href } }]);
const para = (id: string, ...content: JsonNode[]) => c(p(...content), [], id);
const rows = (f: ReturnType<typeof createFixture>, source: string) =>
  f.conn.rows("SELECT ord, target_id, kind, block_id FROM page_link WHERE source_id = ? ORDER BY ord", [source]);

describe("page links", () => {
  it("stores every link of a page and collapses them into one edge per target", async () => {
    const f = createFixture();
    f.page("t", "Target");
    f.page("s", "Source", doc(para("b1", mention("t"), txt(" and "), mention("t"), txt(" "), linked("here", `/w/${WS}/p/t`))));
    await f.flush();
    expect(rows(f, "s")).toEqual([
      [0, "t", 1, "b1"],
      [1, "t", 1, "b1"],
      [2, "t", 4, "b1"],
    ]);
    expect(f.op("linkGraph", WS)).toEqual({ edges: [{ source: "s", target: "t", kind: 1, count: 3 }], seq: 1 });
    expect(f.events).toEqual([{ workspaceId: WS, seq: 1 }]);
    expect(f.op("linksSeq", WS)).toBe(1);
    expect(f.op<Backlink[]>("backlinks", WS, "t")[0]).toMatchObject({ sourceId: "s", blockId: "b1", kind: 1, context: "Target and Target here" });
  });

  it("resolves in-app addresses within the workspace only", async () => {
    const f = createFixture();
    f.page(
      "s",
      "Source",
      doc(
        para("b1", linked("row", `/w/${WS}/d/db1/r/row1`)),
        para("b2", linked("elsewhere", "/w/other/p/t")),
        para("b3", linked("odd", `/w/${WS}/p/t/r/row1`)),
        para("b4", linked("db", `https://app.example/w/${WS}/d/db1`)),
        para("b5", linked("self", `/w/${WS}/p/s`)),
      ),
    );
    await f.flush();
    expect(rows(f, "s").map((r) => [r[1], r[3]])).toEqual([
      ["row1", "b1"],
      ["db1", "b4"],
    ]);
  });

  it("links a date mention only once the day's journal page exists", async () => {
    const f = createFixture();
    const content = doc(para("b1", { type: "dateMention", attrs: { date: "2024-05-01" } }));
    f.page("s", "Source", content);
    await f.flush();
    expect(rows(f, "s")).toEqual([]);
    createNode(f.tree, { id: "jrnl-2024-05-01-00000", title: "May 1", journalDate: "2024-05-01" });
    f.write("s", content);
    await f.flush();
    expect(rows(f, "s")).toEqual([[0, "jrnl-2024-05-01-00000", 6, "b1"]]);
  });

  it("keeps the first 2000 links of a page", async () => {
    const f = createFixture();
    f.page("t", "T");
    const many: JsonNode[] = Array.from({ length: 2500 }, () => mention("t"));
    f.page("s", "Source", doc(para("b1", ...many)));
    await f.flush();
    expect(f.conn.rows("SELECT count(*), max(ord) FROM page_link WHERE source_id = 's'", [])[0]).toEqual([2000, 1999]);
  });

  it("drops a trashed source from backlinks and the graph", async () => {
    const f = createFixture();
    f.page("t", "Target");
    f.page("s", "Source", doc(para("b1", mention("t"))));
    f.page("s2", "Second", doc(para("b2", mention("t"))));
    await f.flush();
    expect(f.op<Backlink[]>("backlinks", WS, "t").map((b) => b.sourceId).sort()).toEqual(["s", "s2"]);
    const seq = f.op<number>("linksSeq", WS);
    trashNode(f.tree, "s");
    await f.flush();
    expect(f.op<Backlink[]>("backlinks", WS, "t").map((b) => b.sourceId)).toEqual(["s2"]);
    expect(f.op<{ edges: LinkEdge[] }>("linkGraph", WS).edges.map((e) => e.source)).toEqual(["s2"]);
    expect(f.op<number>("linksSeq", WS)).toBe(seq + 1);
    expect(f.op<Backlink[]>("backlinks", WS, "t", { limit: 0 })).toHaveLength(1);
  });

  it("reads links from canvas notes under their canvas key", async () => {
    const f = createFixture();
    f.page("t", "Target");
    f.page("cv", "Board");
    const page = f.pageDoc("cv");
    insertCanvasElements(page, [{ type: "note", id: "n1", field: "note:n1", x: 0, y: 0, w: 200, h: 100 }], "u1");
    page.transact(() => writeTreeToFragment(page.getXmlFragment("note:n1"), doc(para("nb", mention("t")))));
    await f.flush();
    expect(rows(f, "cv")).toEqual([[0, "t", 1, "canvas:n1:nb"]]);
  });
});

describe("unlinked mentions", () => {
  it("needs a title specific enough to look for", () => {
    const cases: [string, string, string[] | null][] = [
      ["p", "Notes", null],
      ["p", "  Notés ", null],
      ["p", " Naïve plan ", ["Naïve", "plan"]],
      ["p", "ab", null],
      ["p", "!!!", null],
      ["jrnl-2024-05-01-00000", "May 1, 2024", null],
      ["p", "Road trip", ["Road", "trip"]],
      ["p", "a b c d e f g h i j k l m", null],
    ];
    for (const [id, title, expected] of cases) expect(mentionTokens(id, title), title).toEqual(expected);
  });

  it("finds blocks of other pages that name the title without linking it", async () => {
    const f = createFixture();
    f.page("rt", "Road trip", doc(para("own", txt("our road trip plan"))));
    f.page("notes", "Notes");
    f.page(
      "o",
      "Other",
      doc(
        para("m1", txt("Planning the ROAD Trip soon")),
        para("m2", txt("trip road reversed")),
        para("m3", txt("a road, trip with comma")),
        para("m4", txt("road trip linked "), mention("rt")),
        para("m5", txt("the Road-trips list")),
      ),
    );
    f.page("x", "Other notes", doc(para("n1", txt("my notes"))));
    await f.flush();
    const found = f.op<UnlinkedMention[]>("unlinkedMentions", WS, "rt");
    expect(found.map((m) => [m.sourceId, m.blockId])).toEqual([
      ["o", "m1"],
      ["o", "m3"],
    ]);
    const first = found[0];
    expect(first.ranges.map(([s, e]) => first.snippet.slice(s, e))).toEqual(["ROAD Trip"]);
    expect(f.op("unlinkedMentions", WS, "notes")).toEqual([]);
    expect(f.op("unlinkedMentions", WS, "missing")).toEqual([]);
  });
});

describe("links event through the worker host", () => {
  let endpoint: FakeEndpoint | undefined;
  afterEach(() => {
    endpoint?.close();
    vi.useRealTimers();
  });

  it("posts the workspace's new links sequence after a page's links are stored", async () => {
    vi.useFakeTimers();
    endpoint = createFakeEndpoint();
    const posted: WorkerReply[] = [];
    const host = createWorkerHost({ post: (m) => posted.push(m), transport: endpoint.transport, schedule: queueMicrotask });
    const mirror = { url: "qvsql://localhost", secret: "s", transport: "body", mode: "direct" };
    let id = 0;
    const send = (op: string, ...args: unknown[]) => host.handle({ id: ++id, op, args });
    await send("init", { mirror });
    const tree = new Y.Doc();
    createNode(tree, { id: "t", title: "Target" });
    createNode(tree, { id: "s", title: "Source" });
    await send("appendUpdates", `ws:${WS}:index`, [Y.encodeStateAsUpdate(tree)]);
    const page = treeToYDoc(doc(para("b1", mention("t"))));
    await send("appendUpdates", `ws:${WS}:page:s`, [Y.encodeStateAsUpdate(page)]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(posted.filter((m) => "event" in m)).toEqual([{ event: "links", workspaceId: WS, seq: 1 }]);
    await send("backlinks", WS, "t");
    expect(posted.at(-1)).toMatchObject({ result: [{ sourceId: "s", blockId: "b1", kind: 1 }] });
  });
});
