import { strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { sha256Hex } from "@/store/blob-hash";
import { backupFileName, backupSummary, BackupError, type BackupManifest } from "@/store/backup-format";
import { chooseFiles, exportBackup, type ExportResult } from "@/store/backup-export";
import { importBackup } from "@/store/backup-import";
import { openNodeSqlite, type NodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { setMeta, listMeta } from "@/store/meta";
import { DocStorage } from "@/store/docs";
import { createBlobStore } from "@/store/blobs";

const WS = "wsAAAAAAAAAAAAAAAAAAA";

interface Fixture {
  conn: NodeSqlite;
  docs: DocStorage;
}

function fresh(): Fixture {
  const conn = openNodeSqlite();
  migrate(conn);
  return { conn, docs: new DocStorage(conn) };
}

function indexState(name: string, nodes: Record<string, { kind: string; encrypted?: boolean }>): Uint8Array {
  const doc = new Y.Doc();
  doc.getMap("settings").set("name", name);
  const map = doc.getMap<Y.Map<unknown>>("nodes");
  for (const [id, n] of Object.entries(nodes)) {
    const m = new Y.Map<unknown>();
    m.set("kind", n.kind);
    m.set("title", id);
    if (n.encrypted) m.set("encrypted", true);
    map.set(id, m);
  }
  return Y.encodeStateAsUpdate(doc);
}

function pageState(text: string): Uint8Array {
  const tree = docFromBlocks([blockContainer(paragraph([{ type: "text", text }]))]);
  return Y.encodeStateAsUpdate(treeToYDoc(tree));
}

function userState(key: string, value: string): Uint8Array {
  const doc = new Y.Doc();
  doc.getMap("prefs").set(key, value);
  return Y.encodeStateAsUpdate(doc);
}

async function putBlob(f: Fixture, text: string, mime = "text/plain"): Promise<string> {
  const bytes = strToU8(text);
  const hash = await sha256Hex(bytes);
  createBlobStore(f.conn).putBlob(hash, mime, bytes);
  return hash;
}

/** A workspace with two pages (one with a file), an encrypted page and one user document. */
async function seeded(): Promise<Fixture & { hash: string; unused: string }> {
  const f = fresh();
  const hash = await putBlob(f, "picture bytes", "image/png");
  const unused = await putBlob(f, "not referenced");
  f.docs.appendUpdates(`ws:${WS}:index`, [indexState("Plans", { p1: { kind: "page" }, p2: { kind: "page" }, s1: { kind: "page", encrypted: true } })]);
  f.docs.appendUpdates(`ws:${WS}:page:p1`, [pageState(`see blob:${hash}`)]);
  f.docs.appendUpdates(`ws:${WS}:page:p2`, [pageState("second"), pageState("more")]);
  f.docs.appendUpdates(`ws:${WS}:page:s1`, [pageState("secret plain text")]);
  f.docs.appendUpdates(`ws:${WS}:epage:s1`, [userState("sealed", "ciphertext")]);
  f.docs.appendUpdates(`ws:${WS}:user:alice`, [userState("theme", "dark")]);
  f.docs.appendUpdates("ws:otherAAAAAAAAAAAAAAAA:index", [indexState("Other", {})]);
  setMeta(f.conn, "workspaces", [{ id: WS, name: "Été 2026 — Plans", createdAt: 1 }]);
  return { ...f, hash, unused };
}

async function backupBytes(f: Fixture, options?: Parameters<typeof exportBackup>[2]): Promise<Uint8Array> {
  const result = await exportBackup({ conn: f.conn, docs: f.docs, now: () => 1000 }, WS, options);
  if (result.kind !== "backup") throw new Error("expected a backup");
  return new Uint8Array(await result.blob.arrayBuffer());
}

/** Everything a restore could touch, for "nothing changed" checks. */
function dump(f: Fixture): unknown {
  const q = (sql: string) => f.conn.rows(sql).map((r) => r.map((v) => (v instanceof Uint8Array ? Buffer.from(v).toString("hex") : v)));
  return {
    snapshots: q("SELECT name, state, seq FROM doc_snapshot ORDER BY name"),
    updates: q("SELECT name, seq, data FROM doc_update ORDER BY name, seq"),
    blobs: q("SELECT hash, mime, data FROM blob ORDER BY hash"),
    meta: listMeta(f.conn, ""),
  };
}

function docText(f: Fixture, name: string): string {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, f.docs.loadDoc(name)!);
  return JSON.stringify(doc.toJSON());
}

/** Rebuilds an archive with its entries changed by `edit`; stored (uncompressed) unless told. */
function rezip(archive: Uint8Array, edit: (files: Record<string, Uint8Array>, manifest: BackupManifest) => void): Uint8Array {
  const files = unzipSync(archive);
  const manifest = JSON.parse(new TextDecoder().decode(files["manifest.json"])) as BackupManifest;
  delete files["manifest.json"];
  edit(files, manifest);
  const out: Zippable = {};
  for (const [k, v] of Object.entries(files)) out[k] = [v, { level: 0 }];
  out["manifest.json"] = strToU8(JSON.stringify(manifest));
  return zipSync(out);
}

describe("backup round trip", () => {
  it("restores the same documents and files into a fresh store, without plain forms of encrypted pages", async () => {
    const source = await seeded();
    const archive = await backupBytes(source);

    const names = Object.keys(unzipSync(archive));
    expect(names[names.length - 1]).toBe("manifest.json");
    expect(names).toContain(`blobs/${source.hash}`);
    expect(names).not.toContain(`blobs/${source.unused}`);

    const target = fresh();
    const result = await importBackup({ conn: target.conn, docs: target.docs }, new Blob([archive as BlobPart]), { mode: "replace" });
    expect(result).toEqual({ workspaceId: WS, name: "Été 2026 — Plans" });

    const expected = source.docs.listDocs(`ws:${WS}:`).filter((n) => n !== `ws:${WS}:page:s1`);
    expect(target.docs.listDocs("ws:")).toEqual(expected);
    for (const name of expected) expect(docText(target, name)).toBe(docText(source, name));
    expect(createBlobStore(target.conn).getBlob(source.hash)).toEqual({ mime: "image/png", data: strToU8("picture bytes") });
    expect(createBlobStore(target.conn).hasBlob(source.unused)).toBe(false);

    expect(backupSummary(archive)).toEqual({
      workspaceId: WS,
      workspaceName: "Été 2026 — Plans",
      createdAt: 1000,
      pages: 2,
      blobs: 1,
      bytes: expect.any(Number),
      omitted: { count: 0, bytes: 0 },
    });
  });

  it("replaces the workspace's documents, updates and index rows on the device, and leaves others alone", async () => {
    const source = await seeded();
    const archive = await backupBytes(source);
    source.docs.appendUpdates(`ws:${WS}:page:late`, [pageState("written after the backup")]);
    source.docs.appendUpdates(`ws:${WS}:page:p2`, [pageState("edited after the backup")]);
    source.conn.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES ('late', ?, 3)", [WS]);
    const restored: string[] = [];
    await importBackup({ conn: source.conn, docs: source.docs, restored: (id) => restored.push(id) }, archive);

    expect(source.docs.listDocs(`ws:${WS}:page:`)).toEqual([`ws:${WS}:page:p1`, `ws:${WS}:page:p2`]);
    expect(docText(source, `ws:${WS}:page:p2`)).not.toContain("edited after");
    expect(source.conn.rows("SELECT count(*) FROM doc_update WHERE name LIKE ?", [`ws:${WS}:%`])).toEqual([[0]]);
    expect(source.conn.rows("SELECT count(*) FROM search_state")).toEqual([[0]]);
    expect(source.docs.listDocs("ws:other")).toEqual(["ws:otherAAAAAAAAAAAAAAAA:index"]);
    expect(restored).toEqual([WS]);
    // Appending after the restore continues from the restored snapshot.
    source.docs.appendUpdates(`ws:${WS}:page:p1`, [pageState("after")]);
    expect(source.conn.rows("SELECT seq FROM doc_update WHERE name = ?", [`ws:${WS}:page:p1`])).toEqual([[1]]);
  });

  it("restores as a copy under a new id and name, keeping page ids", async () => {
    const source = await seeded();
    source.docs.deleteDoc(`ws:${WS}:epage:s1`);
    const archive = await backupBytes(source);
    const target = fresh();
    const { workspaceId, name } = await importBackup({ conn: target.conn, docs: target.docs }, archive, { mode: "copy" });
    expect(workspaceId).not.toBe(WS);
    expect(name).toBe("Été 2026 — Plans (restored)");
    expect(target.docs.listDocs("ws:")).toEqual(
      ["index", "page:p1", "page:p2", "user:alice"].map((k) => `ws:${workspaceId}:${k}`),
    );
    const index = new Y.Doc();
    Y.applyUpdate(index, target.docs.loadDoc(`ws:${workspaceId}:index`)!);
    expect(index.getMap("settings").get("name")).toBe(name);
  });

  it("refuses a copy of a backup with sealed pages", async () => {
    const source = await seeded();
    const archive = await backupBytes(source);
    const target = fresh();
    const err = await importBackup({ conn: target.conn, docs: target.docs }, archive, { mode: "copy" }).catch((e) => e);
    expect(err).toBeInstanceOf(BackupError);
    expect(err).toMatchObject({
      code: "sealed",
      message: "This backup has 1 encrypted page. Restore it over the original workspace, or decrypt them before backing up.",
    });
    expect(target.docs.listDocs("")).toEqual([]);
  });

  it("gives the local user the backup's user document", async () => {
    const source = await seeded();
    const single = await backupBytes(source);
    const target = fresh();
    await importBackup({ conn: target.conn, docs: target.docs }, single, { mode: "replace", localUserId: "bob" });
    expect(target.docs.listDocs(`ws:${WS}:user:`)).toEqual([`ws:${WS}:user:bob`]);

    // With several, the largest is copied and the others stay.
    source.docs.appendUpdates(`ws:${WS}:user:carol`, [userState("a", "1"), userState("b", "2"), userState("c", "3")]);
    const several = await backupBytes(source);
    const other = fresh();
    await importBackup({ conn: other.conn, docs: other.docs }, several, { localUserId: "bob" });
    expect(other.docs.listDocs(`ws:${WS}:user:`)).toEqual(["alice", "bob", "carol"].map((u) => `ws:${WS}:user:${u}`));
    expect(docText(other, `ws:${WS}:user:bob`)).toBe(docText(other, `ws:${WS}:user:carol`));
  });

  it("fails for a workspace that is not on the device", async () => {
    const f = fresh();
    await expect(exportBackup({ conn: f.conn, docs: f.docs }, WS)).rejects.toThrow("That workspace does not exist on this device.");
  });
});

describe("archive layout", () => {
  /** Each entry of the central directory: name and compression method, in order. */
  function centralEntries(bytes: Uint8Array): { name: string; method: number }[] {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = bytes.length - 22;
    while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) end--;
    const out: { name: string; method: number }[] = [];
    let at = view.getUint32(end + 16, true);
    for (let i = 0; i < view.getUint16(end + 10, true); i++) {
      const len = view.getUint16(at + 28, true);
      out.push({ name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + len)), method: view.getUint16(at + 10, true) });
      at += 46 + len + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    }
    return out;
  }

  it("writes documents deflated in order, files stored, the indented manifest last; restores snapshots at seq 0", async () => {
    const source = await seeded();
    const archive = await backupBytes(source);
    const entries = centralEntries(archive);
    const docs = entries.filter((e) => e.name.startsWith("docs/"));
    expect(docs.map((e) => e.name)).toEqual(docs.map((_, i) => `docs/${i}.bin`));
    expect(docs.every((e) => e.method === 8)).toBe(true);
    expect(entries.filter((e) => e.name.startsWith("blobs/")).map((e) => e.method)).toEqual([0]);
    expect(entries[entries.length - 1]).toEqual({ name: "manifest.json", method: 8 });
    expect(new TextDecoder().decode(unzipSync(archive)["manifest.json"])).toMatch(/^\{\n  "format": "qvbackup",\n  "version": 2,/);

    const target = fresh();
    await importBackup({ conn: target.conn, docs: target.docs }, archive);
    const seqs = target.conn.rows("SELECT DISTINCT seq FROM doc_snapshot").map((r) => r[0]);
    expect(seqs).toEqual([0]);
    expect(target.conn.rows("SELECT count(*) FROM doc_update")[0][0]).toBe(0);
  });

  it("finds the end record behind an archive comment and still checks each entry's CRC-32", async () => {
    const source = await seeded();
    const archive = await backupBytes(source);
    const comment = new Uint8Array(60000).fill(0x41);
    const withComment = new Uint8Array(archive.length + comment.length);
    withComment.set(archive);
    withComment.set(comment, archive.length);
    const view = new DataView(withComment.buffer);
    view.setUint16(archive.length - 2, comment.length, true);
    // Damage one byte of the stored file's data: only the CRC check can tell.
    const at = Buffer.from(withComment).indexOf("picture bytes");
    withComment[at] ^= 1;
    await expect(importBackup({ conn: fresh().conn, docs: fresh().docs }, withComment)).rejects.toThrow(/^The backup is damaged: blobs\/[0-9a-f]{64} does not match its checksum\.$/);
  });
});

describe("file limits", () => {
  const MB = 1048576;
  const LIMIT = 524288000;
  const hash = (n: number) => n.toString(16).padStart(64, "0");
  // 600 MB of files in twelve 50 MB parts.
  const candidates = Array.from({ length: 12 }, (_, i) => ({ hash: hash(i + 1), mime: "image/png", size: 50 * MB }));

  it("answers too-large in auto mode and fills a partial backup from the kept files in hash order", () => {
    expect(chooseFiles(candidates, [], "auto", LIMIT)).toEqual({
      kind: "too-large",
      totalBytes: 600 * MB,
      totalCount: 12,
      keepBytes: 0,
      keepCount: 0,
    });
    const big = [...candidates, { hash: hash(100), mime: "video/mp4", size: 100 * MB }, { hash: hash(101), mime: "video/mp4", size: 100 * MB }];
    const keep = [hash(101), hash(100), hash(101), hash(999)];
    const auto = chooseFiles(big, keep, "auto", LIMIT);
    expect(auto).toMatchObject({ keepCount: 2, keepBytes: 200 * MB });
    const partial = chooseFiles(big, keep, "partial", LIMIT);
    if ("kind" in partial) throw new Error("expected a choice");
    // 200 MB kept + 6 × 50 MB = 500 MB, the smallest hashes first.
    expect(partial.chosen.map((c) => c.hash)).toEqual([1, 2, 3, 4, 5, 6, 100, 101].map(hash));
    expect(chooseFiles(big, keep, "full", LIMIT)).toEqual({ chosen: big });
  });

  it("lists left-out files in the manifest and the result", async () => {
    const f = await seeded();
    const result = (await exportBackup({ conn: f.conn, docs: f.docs, fileLimit: 1 }, WS, {
      files: { mode: "partial" },
    })) as Extract<ExportResult, { kind: "backup" }>;
    expect(result.omitted).toEqual({ count: 1, bytes: 13 });
    const summary = backupSummary(new Uint8Array(await result.blob.arrayBuffer()));
    expect(summary.omitted).toEqual({ count: 1, bytes: 13 });
    expect(summary.blobs).toBe(0);
  });
});

describe("refused archives leave the store unchanged", () => {
  const cases: [string, (files: Record<string, Uint8Array>, m: BackupManifest) => void, string | RegExp][] = [
    ["no manifest format", (_f, m) => ((m as { format: string }).format = "zip"), "This file is not a Norvane backup."],
    [
      "a newer format version",
      (_f, m) => {
        m.version = 3;
        m.docs = [];
      },
      "This backup was made by a newer version of Norvane (backup format 3). Update the app to restore it.",
    ],
    ["a fractional version", (_f, m) => (m.version = 1.5), "The backup is damaged: its format version is invalid."],
    ["a bad workspace id", (_f, m) => (m.workspace.id = "a:b"), "The backup is damaged: the workspace entry is invalid."],
    ["a bad document entry", (_f, m) => ((m.docs[0] as { bytes: unknown }).bytes = "9"), "The backup is damaged: a document entry is invalid."],
    ["a missing document file", (f) => delete f["docs/1.bin"], "The backup is damaged: docs/1.bin is missing."],
    ["a document from another workspace", (_f, m) => (m.docs[1].name = "ws:elsewhere:page:p1"), "The backup is damaged: ws:elsewhere:page:p1 belongs to another workspace."],
    ["a name that is not a document", (_f, m) => (m.docs[1].name = "../../etc"), 'The backup is damaged: "../../etc" is not a document name.'],
    ["a document listed twice", (_f, m) => (m.docs[2].name = m.docs[1].name), /is listed twice\.$/],
    [
      "a document with the wrong checksum",
      (f, m) => {
        f["docs/1.bin"] = f["docs/2.bin"];
        m.docs[1].bytes = f["docs/2.bin"].length;
      },
      /^The backup is damaged: docs\/1\.bin \(.*\) does not match its checksum\.$/,
    ],
    [
      "a document that is not a Yjs update",
      (f, m) => {
        f["docs/1.bin"] = strToU8("garbage!");
        m.docs[1].bytes = 8;
        delete m.docs[1].sha256;
      },
      /\) cannot be read\.$/,
    ],
    [
      "a page whose content is not a block tree",
      (f, m) => {
        const doc = new Y.Doc();
        doc.getXmlFragment("content").insert(0, [new Y.XmlElement("script")]);
        const bytes = Y.encodeStateAsUpdate(doc);
        const i = m.docs.findIndex((d) => d.name.includes(":page:"));
        f[m.docs[i].file] = bytes;
        m.docs[i].bytes = bytes.length;
        delete m.docs[i].sha256;
      },
      /\) is not a valid page\.$/,
    ],
    [
      "no index document",
      (_f, m) => (m.docs = m.docs.filter((d) => !d.name.endsWith(":index"))),
      "The backup is damaged: the workspace has no index document.",
    ],
    [
      "a file whose bytes do not match its hash",
      (f, m) => {
        f[m.blobs[0].file] = strToU8("picture bytez");
      },
      /^The backup is damaged: blobs\/[0-9a-f]{64} does not match its checksum\.$/,
    ],
    ["a file of the wrong size", (_f, m) => (m.blobs[0].size = 3), /^The backup is damaged: blobs\/[0-9a-f]{64} has the wrong size\.$/],
    ["a file pointing at the manifest", (_f, m) => (m.blobs[0].file = "manifest.json"), "The backup is damaged: manifest.json is missing."],
    ["a path attack", (f) => (f["../evil"] = strToU8("x")), /^This file is not a Norvane backup\. .*unsafe file paths/],
  ];

  it.each(cases)("%s", async (_label, edit, message) => {
    const target = await seeded();
    const archive = rezip(await backupBytes(target), edit);
    const before = dump(target);
    const err = await importBackup({ conn: target.conn, docs: target.docs }, archive).catch((e) => e);
    expect(err).toBeInstanceOf(BackupError);
    if (typeof message === "string") expect(err.message).toBe(message);
    else expect(err.message).toMatch(message);
    expect(dump(target)).toEqual(before);
  });

  it("names an entry whose bytes changed after packing by its checksum", async () => {
    const f = await seeded();
    const archive = rezip(await backupBytes(f), () => {});
    const files = unzipSync(archive);
    const target = files["docs/1.bin"];
    // Find the stored entry's bytes in the archive and flip one.
    const at = Buffer.from(archive).indexOf(Buffer.from(target));
    archive[at + 5] ^= 0xff;
    await expect(importBackup({ conn: f.conn, docs: f.docs }, archive)).rejects.toThrow(
      "The backup is damaged: docs/1.bin does not match its checksum.",
    );
  });

  it.each([
    ["not a zip", strToU8("hello, this is plain text"), "This file is not a Norvane backup. It could not be read as a zip archive."],
    ["a zip without manifest", zipSync({ "a.txt": strToU8("a") }), "This file is not a Norvane backup. It has no manifest."],
    ["an unreadable manifest", zipSync({ "manifest.json": strToU8("{nope") }), "The backup is damaged: its manifest cannot be read."],
  ])("%s", async (_label, archive, message) => {
    const f = fresh();
    await expect(importBackup({ conn: f.conn, docs: f.docs }, archive)).rejects.toThrow(message);
    expect(() => backupSummary(archive)).toThrow(message);
  });

  it("refuses an archive whose entries declare more than the size limit", async () => {
    const f = fresh();
    const archive = zipSync({ "blobs/x": [new Uint8Array(16), { level: 0 }] });
    const view = new DataView(archive.buffer);
    const central = archive.length - 22 - (46 + "blobs/x".length);
    expect(view.getUint32(central, true)).toBe(0x02014b50);
    view.setUint32(central + 24, 0xfffffff0, true); // uncompressed size
    await expect(importBackup({ conn: f.conn, docs: f.docs }, archive)).rejects.toThrow(
      /^This file is not a Norvane backup\. .*maximum allowed size/,
    );
  });
});

describe("backupFileName", () => {
  it.each([
    ["Été 2026 — Plans", false, "norvane-ete-2026-plans-2026-05-03.nvbackup"],
    ["   ", false, "norvane-workspace-2026-05-03.nvbackup"],
    ["a".repeat(50), true, `norvane-${"a".repeat(40)}-2026-05-03-incomplete.nvbackup`],
  ])("%j", (name, incomplete, expected) => {
    expect(backupFileName(name, new Date(2026, 4, 3, 12), incomplete)).toBe(expected);
  });
});
