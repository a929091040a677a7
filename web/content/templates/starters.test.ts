import { describe, expect, it } from "vitest";
import { markdownToDoc } from "@/content/markdown";
import { blockOf, childrenOf } from "@/content/blocks/tree";
import { STARTER_TEMPLATES } from "./starters";

describe("starter templates", () => {
  it.each([
    ["meeting-notes", "heading bulletListItem heading bulletListItem heading bulletListItem heading checkListItem"],
    ["brainstorm", "heading paragraph heading bulletListItem heading checkListItem"],
    ["project-brief", "heading paragraph heading bulletListItem heading bulletListItem heading checkListItem heading bulletListItem"],
    ["weekly-review", "heading bulletListItem heading bulletListItem heading bulletListItem heading checkListItem"],
  ])("%s converts to headings each followed by one empty block", (id, expected) => {
    const starter = STARTER_TEMPLATES.find((s) => s.id === id)!;
    const blocks = markdownToDoc(starter.markdown).content![0].content!;
    expect(blocks.map((b) => blockOf(b)!.type).join(" ")).toBe(expected);
    for (const b of blocks) {
      expect(childrenOf(b)).toEqual([]);
      if (blockOf(b)!.type !== "heading") expect(blockOf(b)!.content ?? []).toEqual([]);
      if (blockOf(b)!.type === "checkListItem") expect(blockOf(b)!.attrs!.checked).toBe(false);
    }
  });
});
