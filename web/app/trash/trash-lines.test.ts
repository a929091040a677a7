import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createNode, getNode, trashNode } from "@/content/index-doc";
import { deleteForeverText, deleteForeverTitle, emptyTrashText, trashLines } from "./trash-lines";

describe("trash lines", () => {
  it("lists the heads newest first with where they came from", () => {
    vi.useFakeTimers();
    try {
      const d = new Y.Doc();
      createNode(d, { id: "work", kind: "folder", title: "Work" });
      createNode(d, { id: "plan", parentId: "work", title: "Plan" });
      createNode(d, { id: "child", parentId: "plan", title: "Child" });
      createNode(d, { id: "tasks", kind: "database", title: "Tasks" });
      createNode(d, { id: "row", parentId: "tasks", title: "" });
      createNode(d, { id: "loose", title: "Loose" });
      vi.setSystemTime(new Date(2025, 2, 4, 12));
      trashNode(d, "plan");
      vi.setSystemTime(new Date(2025, 2, 5, 12));
      trashNode(d, "row");
      vi.setSystemTime(new Date(2025, 2, 6, 12));
      trashNode(d, "loose");
      expect(trashLines(d, "en-GB").map((l) => [l.title, l.untitled, l.detail])).toEqual([
        ["Loose", false, "Trashed 6 Mar 2025"],
        ["Untitled", true, "In Tasks · Trashed 5 Mar 2025"],
        ["Plan", false, "From Work · Trashed 4 Mar 2025"],
      ]);
      // The child went with its parent and is not listed on its own.
      expect(getNode(d, "child")!.trashedWith).toBe("plan");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [1, false, "1 item and everything inside will be deleted from this device. This can't be undone."],
    [3, false, "3 items and everything inside will be deleted from this device. This can't be undone."],
    [3, true, "3 items and everything inside will be deleted from this device now, and from the server after 30 days. This can't be undone."],
  ])("asks before emptying %i items (server %s)", (count, server, text) => expect(emptyTrashText(count, server)).toBe(text));

  it("asks before deleting one item", () => {
    expect(deleteForeverTitle("")).toBe("Delete “Untitled” forever?");
    expect(deleteForeverText(false)).toBe("It and everything inside it will be removed from this device. This can't be undone.");
    expect(deleteForeverText(true)).toMatch(/^It and everything inside it will be deleted from this device now, and from the server after 30 days\./);
  });
});
