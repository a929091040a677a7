import { describe, expect, it } from "vitest";
import { createNode, moveNode, renameNode, restoreNode, setEncrypted, setSpecialFolder, trashNode } from "@/content/index-doc";
import { c, doc, p, txt } from "@/content/blocks/testTrees";
import type { JsonNode } from "@/content/blocks/types";
import type { SqlConnection } from "@/store/connection";
import { openNodeSqlite } from "@/store/node-sqlite";
import { insertCanvasElements } from "@/canvas/writes/insert";
import { createFixture, WS } from "@/store/search-fixture";
import type { SearchHit } from "@/store/search-query";
import { prefixQuery, tokens, unmark } from "@/store/search-text";
import { titlePairs } from "@/store/title-pairs";
import { setMeta, getMeta } from "@/store/meta";
import { DocStorage } from "@/store/docs";
import { CONTENT_FIELD, writeTreeToFragment } from "@/content/blocks/ydoc";
import * as Y from "yjs";

/** Replaces a stored page's content without telling any indexer. */
function editStored(conn: SqlConnection, name: string, content: JsonNode): void {
  const docs = new DocStorage(conn);
  const d = new Y.Doc();
  for (const part of docs.loadDocParts(name) ?? []) Y.applyUpdate(d, part);
  let update: Uint8Array | null = null;
  d.on("update", (u: Uint8Array) => (update = u));
  d.transact(() => {
    const fragment = d.getXmlFragment(CONTENT_FIELD);
    fragment.delete(0, fragment.length);
    writeTreeToFragment(fragment, content);
  });
  docs.appendUpdates(name, [update!]);
}

const para = (text: string, id?: string) => c(p(txt(text)), [], id);
const search = (f: ReturnType<typeof createFixture>, q: string, limit?: number) =>
  f.op<SearchHit[]>("search", WS, q, limit === undefined ? undefined : { limit });
const state = (conn: SqlConnection, id: string) =>
  conn.rows("SELECT title, archived, trashed, indexed_seq, row_min, row_max FROM search_state WHERE workspace_id = ? AND page_id = ?", [
    WS,
    id,
  ])[0];
const ftsRows = (conn: SqlConnection, id: string) =>
  conn.rows("SELECT count(*) FROM search_fts WHERE page_id = ?", [id])[0][0];

describe("query text", () => {
  it("quotes every token so query syntax is only text", () => {
    const cases: [string, string | null][] = [
      ["road trip", '"road" "trip"*'],
      ['a"b OR c*', '"a" "b" "OR" "c"*'],
      ["title:x NEAR(y z) -w ^v", '"title" "x" "NEAR" "y" "z" "w" "v"*'],
      ["¿¡!?.,;", null],
      ["", null],
      ["Café naïve", '"Café" "naïve"*'],
    ];
    for (const [query, expected] of cases) expect(prefixQuery(query), query).toBe(expected);
    expect(tokens("one two three four five six seven eight nine ten eleven twelve thirteen").length).toBe(13);
    expect(prefixQuery("a b c d e f g h i j k l m n o")).toBe('"a" "b" "c" "d" "e" "f" "g" "h" "i" "j" "k" "l"*');
  });

  it("turns snippet markers into ranges and drops empty pairs", () => {
    expect(unmark("a \u0001road\u0002 and \u0001trip\u0002\u0001\u0002!")).toEqual({
      text: "a road and trip!",
      ranges: [
        [2, 6],
        [11, 15],
      ],
    });
  });
});

describe("search index", () => {
  it("finds pages by words and a prefix of the last word, with snippets and ranges", async () => {
    const f = createFixture();
    f.page("p1", "Travel", doc(para("We planned a road trip through the mountains", "b1")));
    f.page("p2", "Groceries", doc(para("Milk and bread")));
    await f.flush();
    const hits = search(f, "road tri");
    expect(hits).toHaveLength(1);
    expect(hits[0]).toMatchObject({ pageId: "p1", blockId: "b1", title: "Travel" });
    expect(hits[0].snippet).toContain("road trip");
    for (const [s, e] of hits[0].ranges) expect(["road", "trip"]).toContain(hits[0].snippet.slice(s, e));
    expect(hits[0].score).toBeGreaterThan(0);
    expect(search(f, "!!! ...")).toEqual([]);
    expect(f.op("searchStats")).toEqual({ pages: 2, pending: false });
  });

  it("never breaks on query syntax typed by the user", async () => {
    const f = createFixture();
    f.page("p1", "Notes", doc(para('He said "OR" near the NEAR sign')));
    await f.flush();
    for (const q of ['"', 'said "OR', "NEAR(", "*", "title:said", "-near", "a AND", "(("]) {
      expect(() => search(f, q), q).not.toThrow();
    }
    expect(search(f, 'said "OR')[0]?.pageId).toBe("p1");
  });

  it("uses only the first 12 words of a query", async () => {
    const f = createFixture();
    const words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima";
    f.page("p1", "Words", doc(para(words)));
    await f.flush();
    expect(search(f, `${words} mike november oscar`)).toHaveLength(1);
  });

  it("ranks title matches above body matches, and keeps at most three hits per page", async () => {
    const f = createFixture();
    f.page("body", "Other", doc(...Array.from({ length: 10 }, (_, i) => para(`rocket part ${i}`))));
    f.page("title", "Rocket", doc(para("nothing here")));
    await f.flush();
    const hits = search(f, "rocket");
    expect(hits[0]).toMatchObject({ pageId: "title", blockId: null });
    expect(hits.filter((h) => h.pageId === "body")).toHaveLength(3);
    expect(search(f, "rocket", 2)).toHaveLength(2);
  });

  it("follows the trash and the archive folder from the tree", async () => {
    const f = createFixture();
    createNode(f.tree, { id: "arch", kind: "folder", title: "Archive" });
    setSpecialFolder(f.tree, "archive", "arch");
    createNode(f.tree, { id: "fold", kind: "folder", title: "Folder" });
    f.page("a", "Comet one", doc(para("comet tail")));
    f.page("b", "Comet two", doc(para("comet tail")));
    f.page("inner", "Comet inner", doc(para("comet tail")), { parentId: "fold" });
    await f.flush();
    expect(search(f, "comet").map((h) => h.pageId)).toContain("inner");

    const rowsBefore = state(f.conn, "b");
    moveNode(f.tree, "b", "arch");
    await f.flush();
    expect(state(f.conn, "b")[1]).toBe(1);
    expect(state(f.conn, "b").slice(4)).toEqual(rowsBefore.slice(4)); // text not rewritten
    const titleHits = search(f, "comet").filter((h) => h.blockId === null);
    const score = (id: string) => titleHits.find((h) => h.pageId === id)!.score;
    expect(score("b")).toBeCloseTo(score("a") / 2, 5);
    expect(titleHits.findIndex((h) => h.pageId === "b")).toBeGreaterThan(titleHits.findIndex((h) => h.pageId === "a"));

    trashNode(f.tree, "fold");
    trashNode(f.tree, "a");
    await f.flush();
    expect(search(f, "comet").map((h) => h.pageId)).toEqual(["b", "b"]);
    expect(state(f.conn, "a").slice(2)).toEqual([1, expect.any(Number), 0, -1]);
    expect(ftsRows(f.conn, "inner")).toBe(0);

    restoreNode(f.tree, "a");
    await f.flush();
    expect(search(f, "comet tail").map((h) => h.pageId)).toContain("a");
  });

  it("reindexes a page after its edits and updates a renamed title", async () => {
    const f = createFixture();
    f.page("p1", "Draft", doc(para("first words")));
    await f.flush();
    f.write("p1", doc(para("second words")));
    renameNode(f.tree, "p1", "Final plan");
    await f.flush();
    expect(search(f, "first")).toEqual([]);
    expect(search(f, "second")[0].title).toBe("Final plan");
    expect(search(f, "final")[0]).toMatchObject({ pageId: "p1", blockId: null });
    expect(search(f, "draft")).toEqual([]);
  });

  it("keeps the title tables in step with the title rows through edits, renames, the trash and deletion", async () => {
    const f = createFixture();
    const inStep = () => {
      const live = f.conn.rows("SELECT row_min, title, title_size FROM search_state WHERE trashed = 0 AND row_min <= row_max ORDER BY row_min", []);
      expect(f.conn.rows("SELECT rowid, title FROM search_titles ORDER BY rowid", [])).toEqual(live.map(([row, title]) => [row, title]));
      expect(live.map(([, title, size]) => [title, size])).toEqual(live.map(([, title]) => [title, tokens(String(title)).length]));
      const pairs = live.flatMap(([row, title]) => titlePairs(String(title)).map(([tok, rest], k) => [Number(row) * 64 + k + 1, tok, rest]));
      expect(f.conn.rows("SELECT rowid, tok, rest FROM search_title_pairs ORDER BY rowid", [])).toEqual(pairs);
    };
    f.page("a", "Alpha beta alpha", doc(para("alpha words")));
    f.page("b", "Solo", doc(para("alpha again")));
    f.page("c", "Gamma-delta, gamma", doc(para("more")));
    await f.flush();
    inStep();
    expect(search(f, "alp")[0]).toMatchObject({ pageId: "a", blockId: null });
    f.write("c", doc(para("edited")));
    renameNode(f.tree, "b", "Alpha alpha alpha");
    await f.flush();
    inStep();
    expect(search(f, "alpha").slice(0, 2).map((h) => [h.pageId, h.blockId])).toEqual([["b", null], ["a", null]]);
    trashNode(f.tree, "a");
    await f.flush();
    inStep();
    restoreNode(f.tree, "a");
    f.store.docs.deleteDoc(`ws:${WS}:page:c`);
    await f.flush();
    inStep();
    expect(f.conn.rows("SELECT count(*) FROM search_titles", [])[0][0]).toBe(2);
  });

  it("keeps only the title row of an encrypted page, and its text again once decrypted", async () => {
    const f = createFixture();
    f.page("p1", "Travel plan", doc(para("zebrafish itinerary")));
    await f.flush();
    expect(ftsRows(f.conn, "p1")).toBe(2);
    setEncrypted(f.tree, ["p1"], true);
    await f.flush();
    expect(ftsRows(f.conn, "p1")).toBe(1);
    expect(search(f, "zebrafish")).toEqual([]);
    expect(search(f, "travel")[0]).toMatchObject({ pageId: "p1", blockId: null });
    setEncrypted(f.tree, ["p1"], false);
    await f.flush();
    expect(search(f, "zebrafish")[0]).toMatchObject({ pageId: "p1" });
  });

  it("writes a page of 1,200 blocks in three transactions, marked unfinished until the last", async () => {
    const base = openNodeSqlite();
    const seen: unknown[] = [];
    let watch = false;
    const conn: SqlConnection = {
      rows: (sql, params) => base.rows(sql, params),
      run(sql, params) {
        base.run(sql, params);
        if (watch && sql === "COMMIT") {
          const row = base.rows("SELECT indexed_seq FROM search_state WHERE page_id = 'big'", []);
          if (row.length > 0) seen.push(row[0][0]);
        }
      },
    };
    const f = createFixture(conn);
    f.page("big", "Big", doc(...Array.from({ length: 1200 }, (_, i) => para(`line ${i}`))));
    f.page("small", "Small");
    await f.flush();
    seen.length = 0;
    f.write("big", doc(...Array.from({ length: 1200 }, (_, i) => para(`row ${i}`))));
    watch = true;
    await f.flush();
    expect(seen).toEqual([-1, -1, 2]);
    expect(ftsRows(f.conn, "big")).toBe(1201);
    const [, , , , min, max] = state(f.conn, "big");
    expect(Number(max) - Number(min)).toBe(1200);
  });

  it("removes every trace of a page whose document is deleted", async () => {
    const f = createFixture();
    f.page("t", "Target");
    f.page("p1", "Gone", doc(c(p(txt("see "), { type: "pageMention", attrs: { pageId: "t" } }))));
    await f.flush();
    expect(f.op<unknown[]>("backlinks", WS, "t")).toHaveLength(1);
    f.store.docs.deleteDoc(`ws:${WS}:page:p1`);
    await f.flush();
    expect(state(f.conn, "p1")).toBeUndefined();
    expect(ftsRows(f.conn, "p1")).toBe(0);
    expect(f.conn.rows("SELECT count(*) FROM page_link WHERE source_id = 'p1'", [])[0][0]).toBe(0);
  });

  it("indexes canvas texts and note blocks under canvas keys", async () => {
    const f = createFixture();
    f.page("cv", "Board");
    const page = f.pageDoc("cv");
    insertCanvasElements(
      page,
      [
        { type: "note", id: "n1", field: "note:n1", x: 0, y: 0, w: 200, h: 100 },
        { type: "shape", id: "s1", x: 300, y: 0, w: 100, h: 100, label: "  Launch pad  " },
        { type: "text", id: "t1", x: 0, y: 300, w: 100, h: 40, text: "   " },
      ],
      "u1",
    );
    page.transact(() => writeTreeToFragment(page.getXmlFragment("note:n1"), doc(para("orbital notes", "nb"))));
    await f.flush();
    expect(search(f, "orbital")[0].blockId).toBe("canvas:n1:nb");
    expect(search(f, "launch")[0]).toMatchObject({ blockId: "canvas:s1", snippet: "Launch pad" });
    expect(f.conn.rows("SELECT count(*) FROM search_fts WHERE block_id = 'canvas:t1'", [])[0][0]).toBe(0);
  });
  it("starts over for a workspace restored from a backup", async () => {
    const f = createFixture();
    f.page("p1", "Page", doc(para("restored words")));
    await f.flush();
    expect(getMeta(f.conn, "search_sync:w1")).toEqual({ index: expect.any(Number) });
    f.conn.run("DELETE FROM search_fts", []);
    f.conn.run("DELETE FROM search_state", []);
    const seq = f.op<number>("linksSeq", WS);
    f.store.search.workspaceRestored(WS);
    expect(getMeta(f.conn, "search_sync:w1")).toBeUndefined();
    expect(f.op<number>("linksSeq", WS)).toBe(seq + 1);
    expect(f.op("searchStats")).toEqual({ pages: 0, pending: true });
    await f.flush();
    expect(search(f, "restored").map((h) => h.pageId)).toEqual(["p1"]);
  });
});

describe("catch-up at start", () => {
  const tree = (text: string): JsonNode => doc(para(text));

  it("reindexes pages whose index lags their document", async () => {
    const f = createFixture();
    f.page("p1", "Page", tree("before"));
    await f.flush();
    f.store.search.dispose();
    // An edit stored by a worker that ended before indexing it.
    editStored(f.conn, "ws:w1:page:p1", tree("after"));
    const later = f.restart();
    await later.search.start();
    await later.search.flush();
    const find = later.operation("search") as (...a: unknown[]) => SearchHit[];
    expect(find(WS, "after").map((h) => h.pageId)).toEqual(["p1"]);
    expect(find(WS, "before")).toEqual([]);
  });

  it("keeps an encrypted page's text out after a restart, when an edit comes before any pass over the tree", async () => {
    const f = createFixture();
    f.page("p1", "Secret plan", doc(para("zebrafish itinerary")));
    setEncrypted(f.tree, ["p1"], true);
    await f.flush();
    await f.store.search.start();
    await f.flush();
    f.store.search.dispose();
    const later = f.restart();
    await later.search.start();
    // The page is edited in the new run; the tree has not changed since the last pass.
    const name = `ws:${WS}:page:p1`;
    const d = new Y.Doc();
    for (const part of later.docs.loadDocParts(name) ?? []) Y.applyUpdate(d, part);
    let update: Uint8Array | null = null;
    d.on("update", (u: Uint8Array) => (update = u));
    d.transact(() => writeTreeToFragment(d.getXmlFragment(CONTENT_FIELD), doc(para("walrus rendezvous"))));
    later.docs.appendUpdates(name, [update!]);
    await later.search.flush();
    const find = later.operation("search") as (...a: unknown[]) => SearchHit[];
    expect(find(WS, "walrus")).toEqual([]);
    expect(find(WS, "zebrafish")).toEqual([]);
    expect(ftsRows(f.conn, "p1")).toBe(1);
    expect(find(WS, "secret")[0]).toMatchObject({ pageId: "p1", blockId: null });
  });

  it("rebuilds everything when the stored index is of another version, then records version 7", async () => {
    const f = createFixture();
    f.page("p1", "Page", tree("kept words"));
    await f.flush();
    await f.store.search.start();
    await f.flush();
    expect(getMeta(f.conn, "search_version")).toBe(7);
    f.conn.run("DELETE FROM search_fts", []);
    setMeta(f.conn, "search_version", 6);
    const later = f.restart();
    await later.search.start();
    await later.search.flush();
    expect(getMeta(f.conn, "search_version")).toBe(7);
    expect((later.operation("search") as (...a: unknown[]) => SearchHit[])(WS, "kept").map((h) => h.pageId)).toEqual(["p1"]);
  });
});

