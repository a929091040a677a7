import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { isRemoteOrigin } from "@/content/origins";

describe("remote origins", () => {
  it.each([
    ["remote-tab", true],
    ["remote-sync", true],
    [{ provider: true }, true],
    ["local", false],
    ["repair", false],
    ["storage", false],
    [null, false],
    [new Y.UndoManager(new Y.Doc().getMap("m")), false],
  ])("isRemoteOrigin(%s) is %s", (origin, remote) => expect(isRemoteOrigin(origin)).toBe(remote));
});
