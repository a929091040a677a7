import { describe, expect, it } from "vitest";
import { getNode, isInTrash, trashNode } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { fixture } from "@/app/tree/test-fixture";
import { journalPages } from "./journal-list";

describe("journal list", () => {
  it("lists days newest first, leaves a trashed day out, and picking that day restores it", () => {
    const f = fixture();
    for (const day of ["2025-03-02", "2025-03-04", "2025-03-03"]) f.actions.openJournal(day);
    trashNode(f.index, journalId("2025-03-03"));
    expect(journalPages(f.index).map((n) => n.journalDate)).toEqual(["2025-03-04", "2025-03-02"]);
    f.actions.openJournal("2025-03-03");
    expect(isInTrash(f.index, journalId("2025-03-03"))).toBe(false);
    expect(journalPages(f.index).map((n) => n.journalDate)).toEqual(["2025-03-04", "2025-03-03", "2025-03-02"]);
    expect(getNode(f.index, journalId("2025-03-03"))!.parentId).toBeNull();
  });
});
