import { describe, expect, it } from "vitest";
import { diffText, lineDiff } from "./line-diff";
import { pillLabel, readToolAnswer } from "./tool-records";

describe("pill labels", () => {
  it.each([
    [{ toolName: "read_page", status: "error" as const }, "Reading page failed"],
    [{ toolName: "mystery", status: "error" as const }, "Failed"],
    [{ toolName: "mystery", status: "running" as const }, "Working…"],
    [{ toolName: "search_notes", status: "running" as const, input: { query: "taxes" } }, 'Searching notes for "taxes"…'],
    [{ toolName: "search_notes", status: "done" as const, input: { query: "taxes" } }, 'Searched notes for "taxes"'],
    [{ toolName: "create_folder", status: "running" as const, input: { title: "Trips" } }, 'Creating folder "Trips"…'],
    [{ toolName: "create_page", status: "running" as const, input: { title: "x".repeat(45) } }, `Creating "${"x".repeat(39)}…"…`],
    [{ toolName: "add_diagram", status: "running" as const, input: { place: { newFrame: "Flow" } } }, 'Drawing "Flow"…'],
    [{ toolName: "read_page", status: "done" as const, summary: "Page not found: p" }, "Read page"],
    [{ toolName: "list_templates", status: "done" as const }, "Listed templates"],
  ])("%j reads %s", (call, label) => {
    expect(pillLabel(call)).toBe(label);
  });
});

describe("reading answers", () => {
  it("turns answers into summaries, changes and cards", () => {
    expect(readToolAnswer("read_page", { error: "Page not found: x" })).toEqual({ status: "error", summary: "Page not found: x" });
    expect(readToolAnswer("search_notes", { results: [{}] }).summary).toBe("Found 1 matching note");
    expect(readToolAnswer("list_tree", { nodes: [1, 2] }).summary).toBe("Listed 2 items");
    expect(readToolAnswer("query_database", { title: "", rows: [1], totalRows: 9 }).summary).toBe("Queried database (1 of 9 rows)");

    const edit = readToolAnswer("update_page", { ok: true, kind: "page_edit", pageId: "p", summary: "Tidied", beforeMarkdown: "a", afterMarkdown: "b", madeInBrowser: true });
    expect(edit.change).toMatchObject({ kind: "edit", pageId: "p", summary: "Tidied", madeInBrowser: true });

    const del = readToolAnswer("delete_node", { ok: true, kind: "delete_confirmation", requiresConfirmation: true, nodeId: "n", nodeKind: "odd", title: "", descendantCount: -3 });
    expect(del.confirmation).toMatchObject({ status: "pending", nodeKind: "folder", title: "Untitled", descendantCount: 0 });
    expect(del.summary).toBe("Delete confirmation for item");

    const schema = readToolAnswer("delete_database_property", {
      ok: true,
      kind: "schema_confirmation",
      requiresConfirmation: true,
      dbId: "d",
      propertyName: "Pages",
      edit: { op: "deleteProperty", property: "Pages" },
      cleared: 4,
    });
    expect(schema.schemaConfirmation).toMatchObject({ title: "Change property", cleared: 4 });
    expect(schema.summary).toBe("Confirmation needed: property");

    const rows = readToolAnswer("upsert_database_rows", { ok: true, kind: "rows_batch", summary: "Wrote 2 row(s): 2 new, 0 changed" });
    expect(rows.result).toBeDefined();
    expect(rows.summary).toBe("Wrote 2 row(s): 2 new, 0 changed");
  });
});

describe("line diff", () => {
  it("keeps common lines and puts a removal before an addition on a tie", () => {
    expect(lineDiff("a\nb\nc", "a\nx\nc").map(diffText)).toEqual(["  a", "- b", "+ x", "  c"]);
    expect(lineDiff("", "one").map(diffText)).toEqual(["+ one"]);
    expect(lineDiff("a\r\nb", "a\nb").every((l) => l.kind === "same")).toBe(true);
  });

  it("over 400 lines it removes all old lines, then adds all new ones", () => {
    const old = Array.from({ length: 500 }, (_, i) => `line ${i}`).join("\n");
    const out = lineDiff(old, old + "\nmore");
    expect(out.slice(0, 500).every((l) => l.kind === "removed")).toBe(true);
    expect(out.slice(500).every((l) => l.kind === "added")).toBe(true);
    expect(out).toHaveLength(1001);
  });
});
