import { describe, expect, it } from "vitest";
import { strToU8 } from "fflate";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { convertObsidianNote, findVaultFile } from "./obsidian";
import { planImport } from "./plan";
import { executeImportPlan } from "./execute";

const paths = ["a/pic.png", "b/pic.png", "a/deep/pic.png", "pic.png", "notes/Plan.md", "Plan.md", "a/Plan.md", "docs/report.pdf"];

describe("Obsidian link targets", () => {
  it.each([
    ["pic.png", "a", "a/pic.png"], // relative to the note's folder
    ["deep/pic.png", "a", "a/deep/pic.png"],
    ["pic.png", "z", "pic.png"], // from the root
    ["report.pdf", "a", "docs/report.pdf"], // by file name
    ["Plan", "notes", "notes/Plan.md"], // by stem, the note's own folder first
    ["Plan", "z", "Plan.md"], // then the fewest segments
    ["nothing", "a", null],
  ])("%s from %s", (target, dir, found) => {
    expect(findVaultFile(target, dir, paths)).toBe(found);
  });

  it("rewrites embeds, wikilinks, highlights and fold markers outside code, and adds missing tags", () => {
    const text = [
      "---",
      "tags: [travel, '#work']",
      "---",
      "![[pic.png|200x100]] ![[report.pdf|the report]] ![[Plan]]",
      "[[Plan#Goals|our plan]] [[#Local]] ==bright== `[[not a link]]`",
      "> [!tip]- Folded",
      "```",
      "[[inside code]]",
      "```",
      "#work done",
    ].join("\n");
    expect(convertObsidianNote(text, "a/Note.md", paths)).toBe(
      [
        "---",
        "tags: [travel, '#work']",
        "---",
        "![](pic.png) [the report](../docs/report.pdf) [Plan](obsidian-wiki:Plan)",
        "[our plan](obsidian-wiki:Plan) Local <mark>bright</mark> `[[not a link]]`",
        "> [!tip] Folded",
        "```",
        "[[inside code]]",
        "```",
        "#work done",
        "",
        "#travel",
        "",
      ].join("\n"),
    );
  });
});

describe("importing a vault", () => {
  it("links notes by name and alias, ignores the app's folders, and warns for a missing note", async () => {
    const vault = (path: string, text: string) => inputFileFromBytes(`Vault/${path}`, strToU8(text));
    const plan = await planImport("obsidian", [
      vault(".obsidian/app.json", "{}"),
      vault("Home.md", "See [[Trips/Coast]] and [[Shore]] and [[Nowhere]]."),
      vault("Trips/Coast.md", "---\naliases: [Shore]\n---\nSand"),
    ]);
    expect(plan.rootName).toBe("Vault");
    expect(plan.nodes.map((n) => n.title)).toEqual(["Home", "Trips", "Coast"]);
    const written = new Map<string, Uint8Array[]>();
    const store = {
      appendUpdates: async (name: string, u: readonly Uint8Array[]) => void written.set(name, [...u]),
      putBlob: async () => ({ hash: "", mime: "", size: 0 }),
    };
    const result = await executeImportPlan(store, plan, { kind: "new-workspace", workspaceName: "V" }, { userId: "u" });
    expect(result.warningList.map((w) => w.message)).toEqual(['Unresolved wikilink "[[Nowhere]]".']);
    const Y = await import("yjs");
    const { yDocToTree } = await import("@/content/blocks/ydoc");
    const homeDoc = [...written].find(([name]) => name.includes(":page:") && JSON.stringify(yDocToTree(load(Y, name, written))).includes("Nowhere"));
    const mentions = JSON.stringify(yDocToTree(load(Y, homeDoc![0], written))).match(/"pageMention"/g);
    expect(mentions?.length).toBe(2);
  });
});

function load(Y: typeof import("yjs"), name: string, written: Map<string, Uint8Array[]>) {
  const doc = new Y.Doc();
  for (const u of written.get(name)!) Y.applyUpdate(doc, u);
  return doc;
}
