import { describe, expect, it } from "vitest";
import { cleanFileName, UniqueNames } from "./file-names";

describe("file names", () => {
  it.each([
    ['a/b\\c:d*e?f"g<h>i|j', "a-b-c-d-e-f-g-h-i-j"],
    ["tab\there\u0000", "tab-here-"],
    ["  ..hidden..  ", "hidden"],
    ["...", "Untitled"],
    ["", "Untitled"],
    ["CON.notes", "_CON.notes"],
    ["lpt9", "_lpt9"],
    ["com10", "com10"],
    ["Console", "Console"],
    ["x".repeat(99) + " .y", "x".repeat(99)],
  ])("cleans %j to %j", (input, output) => {
    expect(cleanFileName(input)).toBe(output);
  });

  it("cuts long names to 100 characters without splitting emoji", () => {
    const name = cleanFileName("🙂".repeat(150));
    expect(Array.from(name)).toHaveLength(100);
    expect(name).toBe("🙂".repeat(100));
  });

  it("uses the caller's fallback", () => {
    expect(cleanFileName("///", "Database")).toBe("---");
    expect(cleanFileName(" . ", "Database")).toBe("Database");
  });

  it("numbers names that collide ignoring case, per folder", () => {
    const names = new UniqueNames();
    expect(names.file("", "Plan", ".md")).toBe("Plan.md");
    expect(names.file("", "plan", ".md")).toBe("plan (2).md");
    expect(names.file("", "PLAN", ".md")).toBe("PLAN (3).md");
    expect(names.file("Sub", "Plan", ".md")).toBe("Plan.md");
    expect(names.file("", "CON.notes", ".md")).toBe("_CON.notes.md");
  });

  it("keeps numbered names within 100 characters", () => {
    const names = new UniqueNames();
    const long = "n".repeat(120);
    names.file("", long, ".md");
    const second = names.file("", long, ".md");
    expect(second).toBe("n".repeat(96) + " (2).md");
  });

  it("reserves a page's file and folder together", () => {
    const names = new UniqueNames();
    names.file("", "Plan", ""); // a folder named Plan
    expect(names.fileWithFolder("", "plan")).toBe("plan (2)");
    expect(names.file("", "plan (2)", ".md")).toBe("plan (2) (2).md");
    names.reserve("assets");
    expect(names.fileWithFolder("", "Assets")).toBe("Assets (2)");
  });
});
