import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { unzipSync, zipSync, strToU8 } from "fflate";
import { exportToMarkdown, type ExportSource } from "@/content/export/export-markdown";
import { TestWorkspace } from "@/content/export/test-workspace";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { listNodes } from "@/content/index-doc";
import { indexDocName, pageDocName } from "@/content/names";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { planImport } from "./plan";
import { executeImportPlan } from "./execute";
import { MemoryStore } from "./memory-store";

const withoutTimes = (text: string) => text.replace(/^(created|updated): .*\n/gm, "");

async function archiveOf(source: ExportSource, workspaceId: string): Promise<Record<string, string>> {
  const result = await exportToMarkdown(source, workspaceId, { kind: "workspace", workspaceId });
  if (result.kind !== "file") throw new Error(result.kind);
  const files = unzipSync(new Uint8Array(await result.blob.arrayBuffer()));
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, withoutTimes(new TextDecoder().decode(v))]));
}

function sample() {
  const w = new TestWorkspace("Round trip");
  const picture = w.blob("png bytes", "image/png");
  const doc = w.blob("%PDF-1.4 bytes", "application/pdf");
  const folder = w.node({ kind: "folder", title: "Projects" });
  const plan = w.node({ title: "Plan", parentId: folder, icon: "🚀", cover: { kind: "url", value: "https://example.com/c.png", positionY: 50 } });
  w.node({ title: "Every block", parentId: plan, body: [
    "# Heading",
    "",
    "Some **bold** and *italic* text with `code`.",
    "",
    "- one",
    "- two",
    "",
    "1. first",
    "",
    "- [ ] open task",
    "",
    "> [!NOTE] 💡",
    "> A callout",
    "",
    "<details>",
    "<summary>Toggle</summary>",
    "",
    "Hidden",
    "",
    "</details>",
    "",
    "| a | b |",
    "| - | - |",
    "| 1 | 2 |",
    "",
    "```ts",
    "let x = 1;",
    "```",
    "",
    "---",
    "",
    `![chart](blob:${picture})`,
    "",
    `[report.pdf](blob:${doc})`,
  ].join("\n") });
  const notes = w.node({ title: "Notes", body: "Plain words" });
  w.node({ kind: "folder", title: "Empty for now" });
  const tasks = w.database("Tasks", [
    { name: "Done", type: "checkbox" },
    { name: "Estimate", type: "number" },
    { name: "Notes", type: "text" },
  ]);
  const row = tasks.row("Write", { 1: true, 2: 3, 3: "=SUM(A1)" });
  tasks.row("Read", { 1: false, 2: 5, 3: "later" });
  w.body(row, "Row body");
  // A database block comes back pointing at the imported database.
  const tree = docFromBlocks([blockContainer(paragraph([{ type: "text", text: "Plain words" }])), blockContainer({ type: "database", attrs: { databaseId: tasks.dbId } })]);
  w.docs.set(pageDocName(w.id, notes), Y.encodeStateAsUpdate(treeToYDoc(tree)));
  return w;
}

describe("import of the program's own export", () => {
  it("gives back the same tree, bodies, icons, covers, databases and files", async () => {
    const w = sample();
    const first = await exportToMarkdown(w.source(), w.id, { kind: "workspace", workspaceId: w.id });
    if (first.kind !== "file") throw new Error();
    const input = inputFileFromBytes("Round trip.zip", new Uint8Array(await first.blob.arrayBuffer()));
    const plan = await planImport("markdown", [input]);
    expect(plan.rootName).toBe("Round trip");
    expect(plan.summary).toMatchObject({ folders: 2, pages: 3, databases: 1, rows: 2, files: 2 });

    const store = new MemoryStore();
    const phases: string[] = [];
    const result = await executeImportPlan(store, plan, { kind: "new-workspace", workspaceName: "Round trip" }, {
      userId: "u2",
      onProgress: (p) => phases.push(p.phase),
    });
    expect(result).toMatchObject({ pages: 3, databases: 1, rows: 2, files: 2, cancelled: false });
    expect(result.warningList).toEqual([]);
    expect([...new Set(phases)]).toEqual(["structure", "blobs", "pages"]);

    const before = await archiveOf(w.source(), w.id);
    const after = await archiveOf(store.source(), result.workspaceId);
    expect(Object.keys(after).sort()).toEqual(Object.keys(before).sort());
    for (const path of Object.keys(before)) expect([path, after[path]]).toEqual([path, before[path]]);
  });
});

describe("planning Markdown and CSV", () => {
  const zip = (files: Record<string, string>) =>
    inputFileFromBytes("notes.zip", zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, strToU8(v, true)]))));

  it("reads front matter, a page's children folder, pictures and links", async () => {
    const plan = await planImport("markdown", [
      zip({
        "Home.md": "---\ntitle: Start here\naliases: [Begin]\ncover: pics/c.png\n---\n# Start here\n\nSee [Child](Home/Child.md) and ![x](pics/a.png)",
        "Home/Child.md": "Child text",
        "pics/a.png": "\x89PNG\r\n\x1a\na",
        "pics/c.png": "\x89PNG\r\n\x1a\nc",
        "Other/Loose.md": "x",
      }),
    ]);
    const home = plan.nodes.find((n) => n.title === "Start here")!;
    expect(home).toMatchObject({ kind: "page", aliases: ["Begin"], coverSourcePath: "pics/c.png", content: "See [Child](Home/Child.md) and ![x](pics/a.png)" });
    expect(plan.nodes.find((n) => n.title === "Child")!.parentKey).toBe(home.key);
    const other = plan.nodes.find((n) => n.title === "Other")!;
    expect(other.kind).toBe("folder");
    expect(plan.nodes.find((n) => n.title === "Loose")!.parentKey).toBe(other.key);
    expect(plan.blobs.map((b) => b.sourcePath)).toEqual(["pics/a.png", "pics/c.png"]);

    const store = new MemoryStore();
    const result = await executeImportPlan(store, plan, { kind: "new-workspace", workspaceName: "N" }, { userId: "u" });
    const index = new Y.Doc();
    Y.applyUpdate(index, Y.mergeUpdates(store.docs.get(indexDocName(result.workspaceId))!));
    const homeNode = listNodes(index).find((n) => n.title === "Start here")!;
    expect(homeNode.cover).toMatchObject({ kind: "blob", positionY: 50 });
    const files = await archiveOf(store.source(), result.workspaceId);
    expect(files["Start here.md"]).toMatch(/\[Child\]\(Start%20here\/Child\.md/);
    expect(files["Start here.md"]).toMatch(/!\[x\]\(assets\/[0-9a-f]{8}-x\.png\)/);
  });

  it("keeps the first of two paths differing in case and warns with both", async () => {
    const plan = await planImport("markdown", [inputFileFromBytes("a/Plan.md", strToU8("one")), inputFileFromBytes("a/plan.md", strToU8("two"))]);
    expect(plan.nodes.map((n) => n.title)).toEqual(["Plan"]);
    expect(plan.warnings).toEqual([{ code: "skipped-file", message: 'Skipped "a/plan.md": it repeats "a/Plan.md" in another letter case.', path: "a/plan.md" }]);
  });

  it("warns for links and pictures it cannot find and keeps only web schemes", async () => {
    const plan = await planImport("markdown", [inputFileFromBytes("p.md", strToU8("[a](nowhere.md) [b](javascript:alert(1)) ![c](missing:abc) [d](https://x.org)"))]);
    const store = new MemoryStore();
    const result = await executeImportPlan(store, plan, { kind: "new-workspace", workspaceName: "N" }, { userId: "u" });
    expect(result.warningList.map((w) => w.message).sort()).toEqual(['Image "missing:abc" was missing from the export archive.', 'Unresolved link "nowhere.md".']);
    const files = await archiveOf(store.source(), result.workspaceId);
    expect(files["p.md"]).not.toContain("javascript");
    expect(files["p.md"]).toContain("[d](https://x.org)");
  });
});
