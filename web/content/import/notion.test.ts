import { describe, expect, it } from "vitest";
import { strToU8, zipSync } from "fflate";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { readNotionPage, splitNotionName } from "./notion";
import { planImport } from "./plan";
import type { DatabasePlan, PagePlan } from "./types";

const ID1 = "0123456789abcdef0123456789abcdef";
const ID2 = "fedcba9876543210fedcba9876543210";
const ID3 = "aaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb";

describe("Notion names and property lines", () => {
  it.each([
    [`Plan ${ID1}.md`, "Plan.md", ID1],
    [`Tasks ${ID2}_all.csv`, "Tasks_all.csv", ID2],
    [`Folder ${ID1}`, "Folder", ID1],
    ["Plain.md", "Plain.md", null],
    [`Short 0123.md`, "Short 0123.md", null],
  ])("%s", (name, clean, id) => {
    expect(splitNotionName(name)).toEqual({ name: clean, id });
  });

  it.each([
    [
      "two lines become bold pairs and give the dates",
      "# Trip\n\nCreated time: 2026-05-03T10:00:00Z\nOwner: Sam\n\nBody",
      { title: "Trip", body: "**Created time:** 2026-05-03T10:00:00Z  \n**Owner:** Sam\n\nBody", createdAt: Date.parse("2026-05-03T10:00:00Z") },
    ],
    ["one known key is enough", "Status: Done\n\nText", { title: null, body: "**Status:** Done\n\nText" }],
    ["one unknown key is prose", "Note: remember\n\nText", { title: null, body: "Note: remember\n\nText" }],
    ["a web address is not a key", "https: //x\nOwner: a", { title: null, body: "https: //x\nOwner: a" }],
  ])("%s", (_label, text, expected) => {
    expect(readNotionPage(text)).toEqual(expected);
  });
});

describe("planning a Notion export", () => {
  it("strips ids, prefers the _all CSV, takes row bodies without repeated columns, reads a nested archive", async () => {
    const inner = zipSync({
      [`Home ${ID1}.md`]: strToU8("# Home\n\nWelcome"),
      [`Home ${ID1}/Child ${ID3}.md`]: strToU8("# Child\n\nNested"),
      [`Home ${ID1}/Tasks ${ID2}.csv`]: strToU8("Name,Status\nOld,Done\n"),
      [`Home ${ID1}/Tasks ${ID2}_all.csv`]: strToU8("Name,Status\nWrite,Done\n"),
      [`Home ${ID1}/Tasks ${ID2}/Write ${ID3.replace(/a/g, "c")}.md`]: strToU8("# Write\n\nStatus: Done\n\nRow text"),
    });
    const outer = zipSync({ "Export-1234-Part-1.zip": inner });
    const plan = await planImport("notion", [inputFileFromBytes("Export.zip", outer)]);
    const home = plan.nodes.find((n) => n.title === "Home") as PagePlan;
    expect(home).toMatchObject({ notionId: ID1, content: "Welcome" });
    expect(plan.nodes.find((n) => n.title === "Child")).toMatchObject({ parentKey: home.key, content: "Nested" });
    const tasks = plan.nodes.find((n) => n.kind === "database") as DatabasePlan;
    expect(tasks).toMatchObject({ title: "Tasks", parentKey: home.key, notionId: ID2 });
    expect(tasks.rows.map((r) => [r.title, r.body?.content])).toEqual([["Write", "Row text"]]);
  });

  it("reads an HTML export when there is no Markdown, with the fallback warning", async () => {
    const plan = await planImport("notion", [
      inputFileFromBytes(`Home ${ID1}.html`, strToU8("<html><head><title>Home</title></head><body><p>Hi</p></body></html>")),
      inputFileFromBytes(`Home ${ID1}/Child ${ID3}.html`, strToU8('<h1>Child page</h1><div class="column-list"></div>')),
    ]);
    const home = plan.nodes.find((n) => n.title === "Home") as PagePlan;
    expect(home.format).toBe("html");
    expect(plan.nodes.find((n) => n.title === "Child page")).toMatchObject({ parentKey: home.key, format: "html" });
    expect(plan.warnings.map((w) => w.message)).toEqual([
      'Notion HTML export detected; imported via HTML fallback, which keeps column layouts. Databases import more faithfully from Notion\'s "Markdown & CSV" export, which flattens columns.',
    ]);
  });
});
