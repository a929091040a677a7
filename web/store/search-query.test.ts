import { describe, expect, it } from "vitest";
import type { SqlConnection } from "@/store/connection";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { HITS_PER_PAGE, SHORT_CANDIDATES, searchPages, type SearchHit } from "@/store/search-query";
import { MARK_END, MARK_START, prefixQuery, tokens, unmark } from "@/store/search-text";
import { titleSize, writeTitlePairs } from "@/store/title-pairs";

// Every match ranked in one statement, then at most three per page: the order
// the search must reproduce (rows that tie on rank and update time in rowid
// order).
const ONE_STATEMENT = `
SELECT search_fts.page_id, search_fts.block_id, s.title,
  snippet(search_fts, -1, ?1, ?2, '…', 16),
  bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank
FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0
ORDER BY rank, s.updated_at DESC, search_fts.rowid
LIMIT ?5`;

function reference(conn: SqlConnection, ws: string, query: string, limit: number): SearchHit[] {
  const perPage = new Map<string, number>();
  const hits: SearchHit[] = [];
  for (const [pageId, blockId, title, snippet, rank] of conn.rows(ONE_STATEMENT, [MARK_START, MARK_END, prefixQuery(query)!, ws, 4 * limit])) {
    if (hits.length >= limit) break;
    const count = perPage.get(String(pageId)) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(String(pageId), count + 1);
    const { text, ranges } = unmark(String(snippet));
    hits.push({ pageId: String(pageId), blockId: blockId === null ? null : String(blockId), title: String(title), snippet: text, ranges, score: -Number(rank) });
  }
  return hits;
}

// The title-row shortcut scales a score back from another idf: the last bits
// may differ, the order may not. A one-word query answered from the titles
// takes the word's idf over the titles, so there only the scores' ratios are
// the reference's.
const rounded = (hits: SearchHit[], query = "a b") => {
  const unit = tokens(query).length > 1 ? 1 : (hits[0]?.score ?? 1);
  return hits.map((h) => ({ ...h, score: Number((h.score / unit).toPrecision(12)) }));
};

interface PageSpec {
  ws?: string;
  title: string;
  blocks: string[];
  archived?: boolean;
  trashed?: boolean;
  updatedAt: number;
}

function store(pages: PageSpec[]): SqlConnection {
  const conn = openNodeSqlite();
  migrate(conn);
  pages.forEach((p, i) => {
    const ws = p.ws ?? "w1";
    // RETURNING gives no rowid for a virtual table's row.
    const insert = (title: string, body: string, blockId: string | null) => {
      conn.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES (?, ?, ?, ?, ?)", [title, body, `p${i}`, blockId, ws]);
      return Number(conn.rows("SELECT last_insert_rowid()", [])[0][0]);
    };
    const min = insert(p.title, "", null);
    let max = min;
    p.blocks.forEach((b, k) => (max = insert("", b, `b${k}`)));
    // As the indexer writes them: the title's length and pair rows with the state row.
    conn.run(
      `INSERT INTO search_state (page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max, title_size)
      VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ${titleSize("?7")})`,
      [`p${i}`, ws, p.title, p.archived ? 1 : 0, p.trashed ? 1 : 0, p.updatedAt, min, max],
    );
    writeTitlePairs(conn, ws, `p${i}`, p.title);
  });
  return conn;
}

const words = ["comet", "comets", "orbit", "orbital", "tail", "dust", "ice", "cold", "night", "sky"];
const pick = (seed: number, n: number) => Array.from({ length: n }, (_, k) => words[(seed * 7 + k * k * 3 + k) % words.length]).join(" ");

// Forty pages of varied relevance: repeated words, long and short blocks,
// archived, trashed and other-workspace pages, and pairs that tie on rank.
const fixture: PageSpec[] = Array.from({ length: 40 }, (_, i) => ({
  ws: i % 9 === 4 ? "w2" : "w1",
  // Titles of one to five words, some holding a word twice, one of seventy words.
  title: i === 13 ? `${pick(i, 69)} comet` : i % 5 === 0 ? `Comet ${pick(i, 2)}` : pick(i, 1 + (i % 5)),
  blocks: Array.from({ length: 1 + (i % 6) }, (_, k) => pick(i + k, 2 + ((i * k) % 11))),
  archived: i % 4 === 1,
  trashed: i % 7 === 3,
  updatedAt: i % 10 === 0 ? 5 : i,
}));

describe("search order", () => {
  it("matches ranking every match in one statement, whatever the limit, also while the title tables fill", () => {
    const conn = store(fixture);
    for (const filling of [false, true]) {
      // A page not indexed again since the title tables came: its title has no length yet.
      if (filling) conn.run("UPDATE search_state SET title_size = NULL WHERE page_id = 'p5'");
      for (const query of ["comet", "comets", "orb", "orbital", "comet tail", "ice cold nig", "sky", "nothing", "comet comet", "tail c"]) {
        for (const limit of [1, 2, 5, 20]) {
          expect(rounded(searchPages(conn, "w1", query, { limit }), query), `${query} / ${limit}`).toEqual(rounded(reference(conn, "w1", query, limit), query));
        }
      }
    }
  });

  it("ranks short prefixes like longer ones while the matches fit the candidate set", () => {
    const conn = store(fixture);
    for (const query of ["c", "co", "o", "comet t", "ic"]) {
      expect(rounded(searchPages(conn, "w1", query, { limit: 10 }), query), query).toEqual(rounded(reference(conn, "w1", query, 10), query));
    }
  });

  it("ranks a block of nothing but the word above long titles that hold it once", () => {
    // Titles of thirty words, so none clears the bound a block row could reach.
    const long = (k: number) => `dust ${Array.from({ length: 29 }, (_, j) => words[(k + j) % 4]).join(" ")}`;
    const conn = store([
      ...Array.from({ length: 6 }, (_, k) => ({ title: long(k), blocks: [pick(k, 12)], updatedAt: k })),
      { title: "Notes", blocks: ["dust dust dust dust", pick(3, 9)], updatedAt: 9 },
    ]);
    const hits = searchPages(conn, "w1", "dust", { limit: 3 });
    expect(hits[0]).toMatchObject({ pageId: "p6", blockId: "b0" });
    expect(rounded(hits, "dust")).toEqual(rounded(reference(conn, "w1", "dust", 3), "dust"));
  });

  it("ranks only the most recently written rows of a short prefix", () => {
    // A strong title match written first, then more matching rows than the candidate set holds.
    const conn = store([
      { title: "Zeta zeta", blocks: [], updatedAt: 1 },
      { title: "Later notes", blocks: Array.from({ length: SHORT_CANDIDATES + 10 }, (_, k) => `zebra line ${k}`), updatedAt: 2 },
    ]);
    expect(searchPages(conn, "w1", "zeta")[0]).toMatchObject({ pageId: "p0", blockId: null });
    const short = searchPages(conn, "w1", "ze");
    expect(short.map((h) => h.pageId)).toEqual(["p1", "p1", "p1"]);
    expect(short[0].snippet).toMatch(/^zebra line \d+$/);
    expect(short[0].ranges).toEqual([[0, 5]]);
  });
});
