import { describe, expect, it } from "vitest";
import { nameConfirmed } from "@/settings/delete-workspace";

describe("confirming a workspace's deletion by its name", () => {
  it.each([
    ["My Notes", "My Notes", true],
    ["  My Notes ", "My Notes", true],
    ["My notes", "My Notes", false],
    ["My  Notes", "My Notes", false],
    ["", "", false],
  ])("%j for %j: %s", (typed, name, ok) => {
    expect(nameConfirmed(typed, name)).toBe(ok);
  });
});
