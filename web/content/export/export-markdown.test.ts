import { describe, expect, it } from "vitest";
import { unzipSync, strFromU8 } from "fflate";
import { trashNode } from "@/content/index-doc";
import { exportToMarkdown, type ExportResult } from "./export-markdown";
import { TestWorkspace } from "./test-workspace";
import * as Y from "yjs";
import { insertCanvasElements } from "@/canvas";
import { writeTreeToFragment } from "@/content/blocks/ydoc";
import { markdownToDoc } from "@/content/markdown";
import { pageDocName } from "@/content/names";

async function entries(result: ExportResult): Promise<Record<string, string>> {
  if (result.kind !== "file") throw new Error(result.kind);
  const files = unzipSync(new Uint8Array(await result.blob.arrayBuffer()));
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, strFromU8(v)]));
}

function workspace() {
  const w = new TestWorkspace("Team notes");
  const picture = w.blob("png bytes", "image/png");
  const folder = w.node({ kind: "folder", title: "Projects" });
  const plan = w.node({ title: "Plan", parentId: folder, body: "Intro" });
  w.node({ title: "Step one", parentId: plan, body: `See ![sunset](blob:${picture})` });
  w.node({ kind: "folder", title: "Empty", parentId: folder });
  const assets = w.node({ title: "assets", icon: "🚀", body: "Top" });
  w.node({ title: "Child", parentId: assets });
  const gone = w.node({ title: "Gone", body: "never" });
  trashNode(w.index, gone);
  w.node({ title: "", journalDate: "2026-05-03", body: "Diary" });
  const tasks = w.database("Tasks", [
    { name: "Done", type: "checkbox" },
    { name: "Notes", type: "text" },
  ]);
  const withBody = tasks.row("Write", { 1: true, 2: "=HYPERLINK(\"x\")" });
  tasks.row("Read", { 2: "plain" });
  w.body(withBody, "Row body");
  return { w, folder, plan, tasks };
}

describe("exportToMarkdown", () => {
  it("writes a workspace as folders, pages, databases with row files and assets", async () => {
    const { w } = workspace();
    const result = await exportToMarkdown(w.source(), w.id, { kind: "workspace", workspaceId: w.id });
    expect(result.kind === "file" && result.fileName).toBe("Team notes.zip");
    const files = await entries(result);
    const paths = Object.keys(files);
    expect(paths.filter((p) => !p.startsWith("assets/")).sort()).toEqual(
      [
        "Projects/Plan.md",
        "Projects/Plan/Step one.md",
        "Projects/Empty/",
        "assets (2).md",
        "assets (2)/Child.md",
        "Sunday, May 3, 2026.md",
        "Tasks.csv",
        "Tasks/Write.md",
        "Tasks/Read.md",
      ].sort(),
    );
    expect(paths.filter((p) => p.startsWith("assets/"))).toEqual([expect.stringMatching(/^assets\/[0-9a-f]{8}-sunset\.png$/)]);
    expect(Object.keys(files)).not.toContain("Gone.md");
    const step = files["Projects/Plan/Step one.md"];
    expect(step).toMatch(/^---\ntitle: Step one\ncreated: .*\nupdated: .*\n---\n\nSee/);
    expect(step).toMatch(/!\[sunset\]\(\.\.\/\.\.\/assets\/[0-9a-f]{8}-sunset\.png\)/);
    expect(files["assets (2).md"]).toContain("icon: 🚀");
    expect(files["Sunday, May 3, 2026.md"]).toContain("journal: 2026-05-03");
    expect(files["Tasks.csv"]).toBe('Name,Done,Notes,File\r\nWrite,true,"\'=HYPERLINK(""x"")",Tasks/Write.md\r\nRead,false,plain,\r\n');
    expect(files["Tasks/Write.md"]).toMatch(/Done: true\nNotes: "=HYPERLINK\(\\"x\\"\)"\n---\n\nRow body\n$/);
    expect(files["Tasks/Read.md"]).not.toContain("Row body");
    if (result.kind === "file") {
      expect(result.report).toMatchObject({ pages: 5, databases: 1, rows: 2, folders: 2, files: 1, omittedFiles: [] });
    }
  });

  it("links pages of the export by relative path", async () => {
    const w = new TestWorkspace();
    const target = w.node({ title: "50% (draft)", body: "x" });
    w.node({ title: "Home", body: `Go to [it](qv:page:${target})` });
    const files = await entries(await exportToMarkdown(w.source(), w.id, { kind: "workspace", workspaceId: w.id }));
    expect(files["Home.md"]).toContain("(50%25%20%28draft%29.md)");
  });

  it("saves a lone page as Markdown, and one with a picture as an archive", async () => {
    const { w, plan, folder } = workspace();
    const single = await exportToMarkdown(w.source(), w.id, { kind: "page", pageId: plan });
    expect(single.kind === "file" && [single.fileName, single.blob.type]).toEqual(["Plan.md", "text/markdown;charset=utf-8"]);
    const step = (await exportToMarkdown(w.source(), w.id, { kind: "folder", folderId: folder })) as Extract<ExportResult, { kind: "file" }>;
    expect(step.fileName).toBe("Projects.zip");
    expect(Object.keys(await entries(step))).toContain("Plan/Step one.md");
  });

  it("exports a database alone as CSV with its table view's columns", async () => {
    const { w, tasks } = workspace();
    const result = await exportToMarkdown(w.source(), w.id, { kind: "database", databaseId: tasks.dbId, mode: "csv" });
    if (result.kind !== "file") throw new Error();
    expect(result.fileName).toBe("Tasks.csv");
    expect(await result.blob.text()).toBe('Name,Done,Notes\r\nWrite,true,"\'=HYPERLINK(""x"")"\r\nRead,false,plain\r\n');
  });

  it("stops at the size limit in auto mode and reports excluded files in none mode", async () => {
    const { w } = workspace();
    const target = { kind: "workspace", workspaceId: w.id } as const;
    expect(await exportToMarkdown(w.source(), w.id, target, { maxFilesBytes: 3 })).toEqual({ kind: "too-large", totalBytes: 17, totalCount: 1 });
    const none = await exportToMarkdown(w.source(), w.id, target, { filesMode: "none", maxFilesBytes: 3 });
    if (none.kind !== "file") throw new Error();
    expect(none.report.omittedFiles).toEqual([{ hash: expect.any(String), name: "sunset", reason: "excluded" }]);
    expect((await entries(none))["Projects/Plan/Step one.md"]).toMatch(/\(missing:[0-9a-f]{64}\)/);
  });

  it.each([
    [{ kind: "page", pageId: "nope" }, "Page not found: nope"],
    [{ kind: "folder", folderId: "PLAN" }, "Folder not found: PLAN"],
    [{ kind: "database", databaseId: "nope", mode: "csv" }, "Database not found: nope"],
  ] as const)("refuses %j", async (target, message) => {
    const { w, plan } = workspace();
    const t = JSON.parse(JSON.stringify(target).replace("PLAN", plan));
    await expect(exportToMarkdown(w.source(), w.id, t)).rejects.toMatchObject({ code: "not-found", message: message.replace("PLAN", plan) });
    await expect(exportToMarkdown(w.source(), "other", t)).rejects.toThrow("Workspace index not found: other");
  });

  it("writes a canvas page's notes, pictures, media and labels after its body", async () => {
    const w = new TestWorkspace();
    const pic = w.blob("png bytes", "image/png");
    const clip = w.blob("mp4 bytes", "video/mp4");
    const board = w.node({ title: "Board", mode: "canvas" });
    const doc = new Y.Doc();
    writeTreeToFragment(doc.getXmlFragment("content"), markdownToDoc("Body text"));
    writeTreeToFragment(doc.getXmlFragment("note:n2"), markdownToDoc("Second **note**"));
    writeTreeToFragment(doc.getXmlFragment("note:n1"), markdownToDoc("First note"));
    insertCanvasElements(doc, [
      { id: "page", type: "note", field: "content", x: 0, y: 0, w: 400, h: 100 },
      { id: "n2", type: "note", x: 0, y: 500, w: 300, h: 100 },
      { id: "n1", type: "note", x: 0, y: 200, w: 300, h: 100 },
      { id: "e", type: "note", x: 0, y: 900, w: 300, h: 100 },
      { type: "image", src: `blob:${pic}`, alt: "", x: 10, y: 50, naturalW: 4, naturalH: 3 },
      { type: "image", src: "https://example.com/a.png", alt: "web", x: 10, y: 60, naturalW: 4, naturalH: 3 },
      { type: "video", src: `blob:${clip}`, name: "Clip", mime: "video/mp4", x: 0, y: 0, naturalW: 640, naturalH: 360 },
      { type: "shape", label: "  Two\nlines ", x: 5, y: 5 },
      { type: "frame", title: "Area", x: 0, y: 5 },
      { type: "text", text: "   ", x: 0, y: 1 },
    ], "u1");
    w.docs.set(pageDocName(w.id, board), Y.encodeStateAsUpdate(doc));
    const files = await entries(await exportToMarkdown(w.source(), w.id, { kind: "page", pageId: board }));
    const md = files["Board/Board.md"] ?? files["Board.md"];
    expect(md.replace(/^---[\s\S]*?---\n\n/, "")).toBe(
      [
        "Body text",
        "",
        "## Canvas notes",
        "",
        "First note",
        "",
        "Second **note**",
        "",
        `![](assets/${pic.slice(0, 8)}-image.png)`,
        "",
        "![web](https://example.com/a.png)",
        "",
        `- [Clip](assets/${clip.slice(0, 8)}-Clip.mp4)`,
        "",
        "- Area",
        "- Two",
        "  lines",
        "",
      ].join("\n"),
    );
  });

  it("takes a sealed file only as the encryption layer opened it, from the device or the server", async () => {
    const w = new TestWorkspace("Sealed");
    const plainHere = new TextEncoder().encode("GIF89a here");
    const plainThere = new TextEncoder().encode("GIF89a there");
    const [here, there, locked] = ["a", "b", "c"].map((c) => c.repeat(64));
    w.node({ title: "Secret", body: `![one](eblob:${here})\n\n![two](eblob:${there})\n\n![three](eblob:${locked})` });
    const sealedBytes = { bytes: new Uint8Array(40), mime: "application/vnd.norvane.sealed" };
    // The device holds "here" and "locked"; "there" arrives from the server when asked.
    const stored = new Map<string, { bytes: Uint8Array; mime: string }>([[here, sealedBytes], [locked, sealedBytes]]);
    const opened = new Map([[here, plainHere], [there, plainThere]]);
    const source = {
      ...w.source(),
      // As the encryption layer's reader: sealed files it can open come back plain; "locked" it cannot.
      readBlob: async (hash: string) => (stored.has(hash) ? (opened.has(hash) ? { bytes: opened.get(hash)!, mime: "image/gif" } : stored.get(hash)!) : null),
      fetchRemoteBlob: async (hash: string) => (hash === there ? (stored.set(there, sealedBytes), sealedBytes) : null),
    };
    const result = await exportToMarkdown(source, w.id, { kind: "workspace", workspaceId: w.id }, { filesMode: "full" });
    if (result.kind !== "file") throw new Error(result.kind);
    const files = unzipSync(new Uint8Array(await result.blob.arrayBuffer()));
    const assets = Object.keys(files).filter((p) => p.startsWith("assets/")).sort();
    expect(assets).toEqual([`assets/${here.slice(0, 8)}-one.gif`, `assets/${there.slice(0, 8)}-two.gif`]);
    expect(strFromU8(files[assets[1]])).toBe("GIF89a there");
    expect(result.report.omittedFiles).toEqual([{ hash: locked, name: "three", reason: "missing" }]);
  });
});
