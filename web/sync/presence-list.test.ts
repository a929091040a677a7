import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { Awareness } from "y-protocols/awareness";
import { PresenceList } from "./presence-list";

describe("PresenceList join and leave", () => {
  it("keeps the local state until the last of two views showing the document leaves", () => {
    const awareness = new Awareness(new Y.Doc());
    const list = new PresenceList(awareness);
    // A row's peek: its body and its top line both join the row's page.
    list.join({ userId: "u1" });
    list.join({ userId: "u1" });
    list.leave();
    expect(awareness.getLocalState()).toEqual({ user: { userId: "u1" } });
    list.leave();
    expect(awareness.getLocalState()).toBeNull();
    // A stray leave does not count below zero: the next join still shows.
    list.leave();
    list.join({ userId: "u1" });
    expect(awareness.getLocalState()).toEqual({ user: { userId: "u1" } });
  });
});
