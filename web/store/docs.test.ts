import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import type { SqlConnection } from "@/store/connection";
import { DocStorage, PIECE_FROM_BYTES, PIECE_STRUCTS, READ_AHEAD_MS, READ_MANY_CHUNK } from "@/store/docs";
import { createFakeEndpoint } from "@/store/fake-endpoint";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { SqlLink } from "@/store/sql-link";
import { writeTransaction } from "@/store/write-tx";
import { PLAN_VERSION, encodeStoredPlan } from "@/store/stored-plan";
import { planLoad, type LoadPlan } from "@/store/update-pieces";

const NAME = "ws:w1:page:p1";

function setup(conn: SqlConnection = openNodeSqlite()) {
  migrate(conn);
  const events: string[] = [];
  const docs = new DocStorage(conn, {
    changed: (name) => events.push(`changed ${name}`),
    appended: (name, before, after, updates) => events.push(`appended ${name} ${before}..${after} (${updates.length})`),
    deleted: (name) => events.push(`deleted ${name}`),
  });
  const seqs = (name = NAME) => conn.rows("SELECT seq FROM doc_update WHERE name = ? ORDER BY seq", [name]).map((r) => r[0]);
  const snapshot = (name = NAME) => conn.rows("SELECT seq, length(state) FROM doc_snapshot WHERE name = ?", [name])[0];
  return { conn, docs, events, seqs, snapshot };
}

/** A writer whose every edit yields one update. */
function writer() {
  const doc = new Y.Doc();
  const text = doc.getText("t");
  return {
    doc,
    edit(content: string): Uint8Array {
      let update: Uint8Array | null = null;
      const capture = (u: Uint8Array) => (update = u);
      doc.on("update", capture);
      text.insert(text.length, content);
      doc.off("update", capture);
      return update!;
    },
  };
}

const textOf = (state: Uint8Array | null) => {
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return doc.getText("t").toString();
};

describe("appending and loading", () => {
  it("numbers updates from 1 and continues after a compaction", () => {
    const { docs, seqs, snapshot, events } = setup();
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a"), w.edit("b")]);
    docs.appendUpdates(NAME, [w.edit("c")]);
    expect(seqs()).toEqual([1, 2, 3]);
    expect(events).toContain(`appended ${NAME} 2..3 (1)`);
    docs.compactDoc(NAME, Y.encodeStateAsUpdate(w.doc), 3);
    expect(seqs()).toEqual([]);
    docs.appendUpdates(NAME, [w.edit("d")]);
    expect(seqs()).toEqual([4]);
    expect(snapshot()[0]).toBe(3);
    expect(textOf(docs.loadDoc(NAME))).toBe("abcd");
    expect(docs.loadDocParts(NAME)).toHaveLength(2);
  });

  it("compacts at the 200th update row", () => {
    const { docs, seqs, snapshot } = setup();
    const w = writer();
    for (let i = 0; i < 199; i++) docs.appendUpdates(NAME, [w.edit("x")]);
    expect(seqs()).toHaveLength(199);
    docs.appendUpdates(NAME, [w.edit("y")]);
    expect(seqs()).toEqual([]);
    expect(snapshot()[0]).toBe(200);
    expect(textOf(docs.loadDoc(NAME))).toBe("x".repeat(199) + "y");
  });

  it("writes a large merged load back as the snapshot, a small one not", () => {
    const { docs, seqs, snapshot } = setup();
    const big = writer();
    docs.appendUpdates(NAME, [big.edit("a".repeat(600_000))]);
    const small = writer();
    docs.appendUpdates("ws:w1:page:p2", [small.edit("b".repeat(100_000))]);
    expect(textOf(docs.loadDoc(NAME))).toHaveLength(600_000);
    expect(snapshot()[0]).toBe(1);
    expect(seqs()).toEqual([]);
    expect(textOf(docs.loadDoc("ws:w1:page:p2"))).toHaveLength(100_000);
    expect(snapshot("ws:w1:page:p2")).toBeUndefined();
  });

  it("answers null for unknown documents", () => {
    const { docs } = setup();
    expect(docs.loadDoc("ws:w1:page:none")).toBeNull();
    expect(docs.loadDocParts("ws:w1:page:none")).toBeNull();
  });

  it("marks large parts for compaction, which runs later", () => {
    const { docs, snapshot } = setup();
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a".repeat(300_000)), w.edit("b".repeat(300_000))]);
    const parts = docs.loadDocParts(NAME)!;
    expect(parts).toHaveLength(2);
    expect(snapshot()).toBeUndefined();
    expect(docs.compactPending()).toBe(1);
    expect(snapshot()[0]).toBe(2);
    expect(docs.compactPending()).toBe(0);
  });

  it("deletes a document, which then starts again at 1", () => {
    const { docs, seqs, events } = setup();
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a"), w.edit("b")]);
    docs.compactDoc(NAME, Y.encodeStateAsUpdate(w.doc), 1);
    docs.deleteDoc(NAME);
    expect(docs.loadDoc(NAME)).toBeNull();
    docs.appendUpdates(NAME, [writer().edit("z")]);
    expect(seqs()).toEqual([1]);
    expect(events).toContain(`deleted ${NAME}`);
  });

  it("lists each document once by a literal prefix", () => {
    const { docs } = setup();
    const w = writer();
    docs.appendUpdates("ws:w1:page:a", [w.edit("1"), w.edit("2")]);
    docs.compactDoc("ws:w1:page:a", Y.encodeStateAsUpdate(w.doc), 1);
    docs.appendUpdates("ws:w1:index", [writer().edit("i")]);
    docs.appendUpdates("ws:w10:index", [writer().edit("i")]);
    docs.appendUpdates("ws:w_:index", [writer().edit("i")]);
    expect(docs.listDocs("ws:w1:")).toEqual(["ws:w1:index", "ws:w1:page:a"]);
    expect(docs.listDocs("ws:w_")).toEqual(["ws:w_:index"]);
  });

  it("rejects bad arguments and stores nothing from a failed append", () => {
    const { docs, seqs } = setup();
    expect(() => docs.appendUpdates(NAME, [new Uint8Array([1]), "x" as unknown as Uint8Array])).toThrow("bytes");
    expect(() => docs.compactDoc(NAME, new Uint8Array([0, 0]), -1)).toThrow("sequence number");
    expect(seqs()).toEqual([]);
  });

  it("rolls back every row of an append when one insert fails", () => {
    const base = openNodeSqlite();
    let inserts = 0;
    const failing: SqlConnection = {
      run(sql, params) {
        if (sql.includes("INSERT INTO doc_update") && ++inserts === 2) throw new Error("disk full");
        base.run(sql, params);
      },
      rows: (sql, params) => base.rows(sql, params),
    };
    const { docs, seqs } = setup(failing);
    const w = writer();
    expect(() => docs.appendUpdates(NAME, [w.edit("a"), w.edit("b")])).toThrow("disk full");
    expect(seqs()).toEqual([]);
    expect(base.rows("SELECT 1", [])).toEqual([[1]]);
  });
});

describe("appends of several calls together", () => {
  it("share one transaction, number each call in order and refuse bad calls alone", () => {
    const { docs, events, seqs } = setup();
    const [a, b] = [writer(), writer()];
    docs.appendUpdates(NAME, [a.edit("0")]);
    const outcomes = docs.appendMany([
      { name: NAME, updates: [a.edit("1"), a.edit("2")] },
      { name: "ws:w1:page:p2", updates: [b.edit("x")] },
      { name: NAME, updates: ["bad" as unknown as Uint8Array] },
      { name: NAME, updates: [a.edit("3")] },
    ]);
    expect(outcomes.map((e) => e?.message ?? null)).toEqual([null, null, "an update must be bytes", null]);
    expect(seqs()).toEqual([1, 2, 3, 4]);
    expect(events.filter((e) => e.startsWith("appended")).slice(1)).toEqual([
      `appended ${NAME} 1..3 (2)`,
      `appended ${NAME} 3..4 (1)`,
      "appended ws:w1:page:p2 0..1 (1)",
    ]);
    expect(textOf(docs.loadDoc(NAME))).toBe("0123");
  });

  it("fall back to one transaction per call when the shared one fails", () => {
    const { conn, docs, seqs } = setup();
    conn.run("CREATE TRIGGER no_p3 BEFORE INSERT ON doc_update WHEN NEW.name = 'ws:w1:page:p3' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const outcomes = docs.appendMany([
      { name: NAME, updates: [writer().edit("a")] },
      { name: "ws:w1:page:p3", updates: [writer().edit("b")] },
    ]);
    expect(outcomes.map((e) => e?.message ?? null)).toEqual([null, "refused"]);
    expect(seqs()).toEqual([1]);
  });
});

describe("write transactions", () => {
  it("refuse a body that waits, rolling back what it wrote", async () => {
    const { conn, seqs } = setup();
    expect(() =>
      writeTransaction(conn, async () => {
        conn.run("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)", [NAME, 1, new Uint8Array(1), 0]);
        await Promise.resolve();
      }),
    ).toThrow("a write transaction must not wait for anything");
    expect(seqs()).toEqual([]);
    // The connection is out of the transaction and usable.
    writeTransaction(conn, () => conn.run("DELETE FROM doc_update", []));
  });
});

describe("keeping documents safe", () => {
  it("never replaces an unreadable snapshot with the updates alone", () => {
    const { conn, docs, seqs } = setup();
    const broken = Uint8Array.of(1, 2, 3, 4, 5);
    conn.run("INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)", [NAME, broken, 5, 0]);
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a".repeat(600_000))]);
    // The load still gives the readable part...
    expect(textOf(docs.loadDoc(NAME))).toHaveLength(600_000);
    // ...but neither the large load nor 200 rows overwrite the snapshot.
    for (let i = 0; i < 200; i++) docs.appendUpdates(NAME, [w.edit("b")]);
    expect(conn.rows("SELECT state FROM doc_snapshot WHERE name = ?", [NAME])).toEqual([[broken]]);
    expect(seqs()).toHaveLength(201);
    expect(docs.loadDocParts(NAME)).toHaveLength(202);
    expect(docs.compactPending()).toBe(0);
  });

  it("keeps a newer snapshot when an older state is compacted late", () => {
    const { docs, snapshot } = setup();
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a")]);
    const early = Y.encodeStateAsUpdate(w.doc);
    docs.appendUpdates(NAME, [w.edit("b")]);
    docs.compactDoc(NAME, Y.encodeStateAsUpdate(w.doc), 2);
    docs.compactDoc(NAME, early, 1);
    expect(snapshot()[0]).toBe(2);
    expect(textOf(docs.loadDoc(NAME))).toBe("ab");
  });
});

describe("over the native link", () => {
  it("costs one batch per append, plus one count query for a document's first", () => {
    const endpoint = createFakeEndpoint();
    const link = new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
    const { docs, events } = setup(link);
    const w = writer();
    docs.appendUpdates(NAME, [w.edit("a")]);
    expect(endpoint.requests.slice(-2).map((r) => `${r.op}:${r.statements.length}`)).toEqual(["batch:3", "rows:1"]);
    endpoint.requests.length = 0;
    docs.appendUpdates(NAME, [w.edit("b"), w.edit("c")]);
    expect(endpoint.requests.map((r) => `${r.op}:${r.statements.length}`)).toEqual(["batch:4"]);
    expect(events.at(-1)).toBe(`appended ${NAME} 1..3 (2)`);
    endpoint.requests.length = 0;
    expect(textOf(docs.loadDoc(NAME))).toBe("abc");
    expect(endpoint.requests.map((r) => r.op)).toEqual(["rows"]);
    endpoint.close();
  });
});

describe("reading ahead", () => {
  const name = (i: number) => `ws:w1:page:p${i}`;

  it("reads many documents in chunks with the same parts as one by one", () => {
    const { docs } = setup();
    const w = writer();
    for (let i = 0; i < READ_MANY_CHUNK + 8; i++) docs.appendUpdates(name(i), [w.edit(String(i))]);
    docs.compactDoc(name(0), Y.encodeStateAsUpdate(w.doc), 1);
    docs.appendUpdates(name(0), [w.edit("x")]);
    const names = [...Array.from({ length: READ_MANY_CHUNK + 8 }, (_, i) => name(i)), "ws:w1:page:none"];
    const many = docs.readMany(names);
    expect(many.size).toBe(READ_MANY_CHUNK + 8);
    for (let i = 0; i < READ_MANY_CHUNK + 8; i++) expect(many.get(name(i))).toEqual(docs.readDocParts(name(i)));
    expect(many.get(name(0))!.snapshot).not.toBeNull();
    expect(many.has("ws:w1:page:none")).toBe(false);
  });

  it("serves loads without a query of their own, and never a state older than the store's", () => {
    let clock = 1000;
    const endpoint = createFakeEndpoint();
    const link = new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
    migrate(link);
    const docs = new DocStorage(link, {}, () => clock);
    const writers = [writer(), writer(), writer(), writer(), writer()];
    writers.forEach((w, i) => docs.appendUpdates(name(i), [w.edit(`p${i}`)]));
    endpoint.requests.length = 0;
    expect(docs.readAhead([name(0), name(1), name(2), name(3), name(4), "ws:w1:page:none"])).toBe(6);
    expect(endpoint.requests.map((r) => r.op)).toEqual(["rows"]);

    // Writes after the read: an append, a deletion, a compaction, a restore behind the storage's back.
    docs.appendUpdates(name(1), [writers[1].edit("+")]);
    docs.deleteDoc(name(2));
    docs.compactDoc(name(3), Y.encodeStateAsUpdate(writers[3].doc), 1);
    link.run("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, 9, ?, 0)", [name(4), writers[4].edit("!")]);
    docs.forget([name(4)]);
    endpoint.requests.length = 0;
    expect(textOf(docs.loadDoc(name(0)))).toBe("p0");
    expect(docs.loadDocParts("ws:w1:page:none")).toBeNull();
    expect(endpoint.requests).toHaveLength(0);
    expect(textOf(docs.loadDoc(name(1)))).toBe("p1+");
    expect(docs.loadDoc(name(2))).toBeNull();
    expect(textOf(docs.loadDoc(name(3)))).toBe("p3");
    expect(textOf(docs.loadDoc(name(4)))).toBe("p4!");

    // A load takes its entry; an entry left too long is read again.
    endpoint.requests.length = 0;
    expect(textOf(docs.loadDoc(name(0)))).toBe("p0");
    expect(endpoint.requests).toHaveLength(1);
    docs.readAhead([name(0)]);
    link.run("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, 9, ?, 0)", [name(0), writers[0].edit("?")]);
    clock += READ_AHEAD_MS + 1;
    expect(textOf(docs.loadDoc(name(0)))).toBe("p0?");
    endpoint.close();
  });
});

describe("planned loads", () => {
  /** A long page of `n` blocks by one client; `edit` lets a second client add and delete blocks here and there. */
  function longPage(n: number, edit = false): Y.Doc {
    const doc = new Y.Doc();
    doc.clientID = 1;
    const group = new Y.XmlElement("blockGroup");
    doc.getXmlFragment("content").insert(0, [group]);
    const blocks = (from: number, count: number, tag: string) =>
      Array.from({ length: count }, (_, i) => {
        const el = new Y.XmlElement("blockContainer");
        el.setAttribute("id", `${tag}${from + i}`);
        const text = new Y.XmlText();
        text.insert(0, `block ${from + i} of a long page, with some text to read`);
        el.insert(0, [text]);
        return el;
      });
    group.insert(0, blocks(0, n, "a"));
    if (edit) {
      const other = new Y.Doc();
      other.clientID = 2;
      Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
      const g = other.getXmlFragment("content").get(0) as Y.XmlElement;
      for (let k = 0; k < 20; k++) {
        g.insert((k * 397) % g.length, blocks(k * 10, 10, `b${k}-`));
        g.delete((k * 211) % (g.length - 3), 3);
      }
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(doc)));
    }
    return doc;
  }

  /** The document the plan's pieces build, one after the other, none leaving anything pending. */
  function built(plan: { parts: Uint8Array[] } | null): Y.Doc {
    const doc = new Y.Doc();
    for (const part of plan?.parts ?? []) {
      Y.applyUpdate(doc, part);
      expect(doc.store.pendingStructs).toBeNull();
      expect(doc.store.pendingDs).toBeNull();
    }
    return doc;
  }

  const content = (doc: Y.Doc) => doc.getXmlFragment("content").toJSON();
  /** A planned load with the rest of its pieces (asked for as the document manager does). */
  const whole = (docs: DocStorage, plan: LoadPlan) => {
    const { rest, ...first } = plan;
    return rest ? { ...first, parts: [...first.parts, ...docs.loadDocRest(NAME, rest.id)!] } : first;
  };
  const planRows = (conn: SqlConnection) => conn.rows("SELECT name, seq, version, root FROM doc_plan", []);
  const source = longPage(2500);
  const big = longPage(9000);
  const tailOf = (doc: Y.Doc, text: string) => {
    const before = Y.encodeStateVector(doc);
    const copy = new Y.Doc();
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
    const g = copy.getXmlFragment("content").get(0) as Y.XmlElement;
    ((g.get(3) as Y.XmlElement).get(0) as Y.XmlText).insert(0, text);
    g.delete(10, 2);
    return { update: Y.encodeStateAsUpdate(copy, before), doc: copy };
  };

  // Each case: how the page is stored, whether a plan ends up stored and whether the tail was merged
  // first; an unreadable part leaves no plan (the page then loads whole).
  type Case = [string, (docs: DocStorage, conn: SqlConnection) => Y.Doc, { planned: boolean; compacted?: boolean; unreadable?: boolean }];
  const cases: Case[] = [
    ["a snapshot alone", (docs) => (docs.compactDoc(NAME, Y.encodeStateAsUpdate(source), 4), source), { planned: true }],
    ["one long update without a snapshot, merged when its plan is stored", (docs) => (docs.appendUpdates(NAME, [Y.encodeStateAsUpdate(big)]), big), { planned: true, compacted: true }],
    [
      "a snapshot and a short tail, which the plan of the snapshot does not cover",
      (docs) => {
        docs.compactDoc(NAME, Y.encodeStateAsUpdate(source), 4);
        const tail = tailOf(source, "typed ");
        docs.appendUpdates(NAME, [tail.update]);
        return tail.doc;
      },
      { planned: true },
    ],
    [
      "a snapshot and a tail long enough to be merged first",
      (docs) => {
        docs.compactDoc(NAME, Y.encodeStateAsUpdate(source), 4);
        const next = longPage(9000);
        Y.applyUpdate(next, Y.encodeStateAsUpdate(source));
        docs.appendUpdates(NAME, [Y.encodeStateAsUpdate(next, Y.encodeStateVector(source))]);
        return next;
      },
      { planned: true, compacted: true },
    ],
    ["the edits of two clients, with deletions", (docs) => { const d = longPage(2500, true); docs.compactDoc(NAME, Y.encodeStateAsUpdate(d), 1); return d; }, { planned: true }],
    [
      "an unreadable snapshot, loaded from its updates",
      (docs, conn) => {
        conn.run("INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 1, 0)", [NAME, new Uint8Array(200_000).fill(7)]);
        docs.appendUpdates(NAME, [Y.encodeStateAsUpdate(source)]);
        return source;
      },
      { planned: false, unreadable: true },
    ],
  ];

  it.each(cases)("build the page a whole load builds: %s", (_, store, expected) => {
    const { conn, docs, seqs } = setup();
    const page = store(docs, conn);
    const loaded = () => {
      const doc = new Y.Doc();
      Y.applyUpdate(doc, docs.loadDoc(NAME)!);
      return doc;
    };
    const first = docs.loadDocPlan(NAME, "content")!;
    if (expected.unreadable) expect(first.hazards).toBeNull();
    else expect(content(built(first))).toEqual(content(page));
    expect(docs.planPendingSet.has(NAME)).toBe(true);
    docs.planPending();
    expect(planRows(conn).length).toBe(expected.planned ? 1 : 0);
    if (expected.compacted) expect(seqs()).toEqual([]);
    const stored = docs.readDocParts(NAME);
    const again = whole(docs, docs.loadDocPlan(NAME, "content")!);
    // The plan stored gives exactly what planning the stored parts gives, its first pieces ahead of the rest.
    expect(again).toEqual(planLoad([stored.snapshot!, ...stored.updates.map((u) => u.data)].filter((p) => p), { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root: "content" }));
    expect(docs.planPendingSet.has(NAME)).toBe(!expected.planned);
    if (!expected.unreadable) expect(content(built(again))).toEqual(content(page));
    expect(content(loaded())).toEqual(content(page));
  });

  it("find the long pages that are due a plan", () => {
    const { docs } = setup();
    const page = (id: string) => `ws:w1:page:${id}`;
    const state = Y.encodeStateAsUpdate(source);
    docs.compactDoc(page("snapshot"), state, 1);
    docs.appendUpdates(page("update"), [Y.encodeStateAsUpdate(big)]);
    docs.appendUpdates(page("short"), [writer().edit("a")]);
    docs.compactDoc("ws:w1:db:long", state, 1);
    docs.compactDoc(page("planned"), state, 1);
    docs.loadDocPlan(page("planned"), "content");
    docs.planPendingSet.clear();
    docs.planPendingSet.set(page("planned"), "content");
    docs.planPending();
    docs.appendUpdates(page("planned"), [tailOf(source, "x").update]);
    expect(docs.notePlansDue(":page:", "content")).toBe(2);
    expect([...docs.planPendingSet.keys()].sort()).toEqual([page("snapshot"), page("update")]);
    expect(docs.planPending(1)).toBe(1);
    expect(docs.planPendingSet.size).toBe(1);
  });

  it("never use a plan of another version, another root or another snapshot, whoever wrote the snapshot", () => {
    const { conn, docs } = setup();
    const state = Y.encodeStateAsUpdate(source);
    docs.compactDoc(NAME, state, 4);
    docs.loadDocPlan(NAME, "content");
    docs.planPending();
    expect(planRows(conn)).toEqual([[NAME, 4, PLAN_VERSION, "content"]]);
    // A stored plan, told apart from a fresh one by its count of children.
    const marked = encodeStoredPlan({ ...planLoad([state], { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root: "content", recipes: true }), groupChildren: 7 });
    conn.run("UPDATE doc_plan SET plan = ?, head = ?", [marked.bytes, marked.head]);
    expect(docs.loadDocPlan(NAME, "content")!.groupChildren).toBe(7);
    expect(docs.loadDocPlan(NAME, "surface")!.groupChildren).toBe(0);
    expect(docs.planPendingSet.get(NAME)).toBe("surface");
    docs.planPendingSet.clear();
    conn.run("UPDATE doc_plan SET version = ?", [PLAN_VERSION + 1]);
    expect(docs.loadDocPlan(NAME, "content")!.groupChildren).toBe(2500);
    expect(docs.planPendingSet.has(NAME)).toBe(true);
    conn.run("UPDATE doc_plan SET version = ?", [PLAN_VERSION]);
    // Bytes that do not read as a plan, or that do not fit the snapshot, are planned afresh.
    for (const bytes of [new Uint8Array([1, 2, 3]), encodeStoredPlan({ ...planLoad([Y.encodeStateAsUpdate(big)], { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root: "content", recipes: true }) }).bytes]) {
      conn.run("UPDATE doc_plan SET plan = ?", [bytes]);
      expect(content(built(docs.loadDocPlan(NAME, "content")))).toEqual(content(source));
    }
    // A snapshot written again (by this program, or straight into the table as an older one would) drops its plan.
    const next = tailOf(source, "new ").doc;
    for (const write of [
      () => docs.compactDoc(NAME, Y.encodeStateAsUpdate(next), 4),
      () => conn.run("UPDATE doc_snapshot SET state = ? WHERE name = ?", [Y.encodeStateAsUpdate(source), NAME]),
      () => conn.run("INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 4, 0)", [NAME, Y.encodeStateAsUpdate(next)]),
      () => docs.deleteDoc(NAME),
    ]) {
      docs.loadDocPlan(NAME, "content");
      docs.planPending();
      expect(planRows(conn)).toHaveLength(1);
      write();
      expect(planRows(conn)).toEqual([]);
    }
    expect(docs.loadDocPlan(NAME, "content")).toBeNull();
  });
});

describe("a planned load's first pieces ahead of the rest", () => {
  const page = () => {
    const doc = new Y.Doc();
    const group = new Y.XmlElement("blockGroup");
    doc.getXmlFragment("content").insert(0, [group]);
    group.insert(
      0,
      Array.from({ length: 3000 }, (_, i) => {
        const el = new Y.XmlElement("blockContainer");
        el.setAttribute("id", `b${i}`);
        const text = new Y.XmlText();
        text.insert(0, `block ${i} of a long page, with some text to read`);
        el.insert(0, [text]);
        return el;
      }),
    );
    return Y.encodeStateAsUpdate(doc);
  };

  it("reads only the snapshot's first bytes, then the rest from the same snapshot, even when it is written again meanwhile", () => {
    const state = page();
    const other = Y.encodeStateAsUpdate(new Y.Doc());
    const planned = () => {
      const base = openNodeSqlite();
      // Counts the bytes read back.
      const read = { bytes: 0 };
      const conn: SqlConnection = {
        run: (sql, params) => base.run(sql, params),
        rows: (sql, params) => {
          const rows = base.rows(sql, params);
          for (const row of rows) for (const v of row) if (v instanceof Uint8Array) read.bytes += v.length;
          return rows;
        },
      };
      const { docs } = setup(conn);
      docs.compactDoc(NAME, state, 3);
      docs.loadDocPlan(NAME, "content");
      docs.planPending();
      read.bytes = 0;
      return { docs, conn, read };
    };
    const expected = planLoad([state], { size: PIECE_STRUCTS, fromBytes: PIECE_FROM_BYTES, root: "content" }).parts;
    // Written again by this storage (the rest is kept for its request), or behind its back (the rest is gone).
    for (const between of [null, "compact", "delete", "restore"] as const) {
      const { docs, conn, read } = planned();
      const first = docs.loadDocPlan(NAME, "content")!;
      expect(first.rest!.pieces).toBe(expected.length - first.parts.length);
      expect(first.parts).toEqual(expected.slice(0, first.parts.length));
      expect(read.bytes).toBeLessThan(state.length / 2);
      if (between === "compact") docs.compactDoc(NAME, other, 9);
      if (between === "delete") docs.deleteDoc(NAME);
      if (between === "restore") conn.run("INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 0, 0)", [NAME, other]);
      const rest = docs.loadDocRest(NAME, first.rest!.id);
      if (between === "restore") expect(rest).toBeNull();
      else expect([...first.parts, ...rest!]).toEqual(expected);
      // Asked once: a second ask finds the plan gone, or makes the same pieces again.
      if (between === null) expect(docs.loadDocRest(NAME, first.rest!.id)).toEqual(rest);
      else expect(docs.loadDocRest(NAME, first.rest!.id)).toBeNull();
    }
  });
});
