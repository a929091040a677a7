// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { Awareness } from "y-protocols/awareness";
import { publishCanvasPresence, readCanvasPresence } from "./presence";
import type { CanvasRuntime } from "./runtime";

function client(userId: string | null, canvas?: unknown) {
  const aw = new Awareness(new Y.Doc());
  aw.setLocalState(userId ? { user: { userId }, ...(canvas === undefined ? {} : { canvas }) } : null);
  return aw;
}

/** The states of the others as `viewer` sees them, with their update times. */
function seenBy(viewer: Awareness, others: [Awareness, number][]) {
  for (const [aw, at] of others) {
    viewer.states.set(aw.clientID, aw.getLocalState()!);
    viewer.meta.set(aw.clientID, { clock: 1, lastUpdated: at });
  }
  return viewer;
}

describe("reading other people's canvas presence", () => {
  it("keeps other users only, the newest client per user, valid ids, ordered by user", () => {
    const me = client("u-me", { x: 1, y: 1, sel: [] });
    const view = seenBy(me, [
      [client("u-me", { x: 5, y: 5, sel: ["a"] }), 10], // my own second window
      [client("u-b", { x: 1, y: 2, sel: ["n1", "", "x".repeat(65), ...Array.from({ length: 30 }, (_, i) => `e${i}`)] }), 10],
      [client("u-a", { sel: ["old"] }), 5],
      [client("u-a", { x: 9.5, y: -3, sel: ["new"] }), 20],
      [client("u-c"), 30], // no canvas field: not on this canvas
    ]);
    const users = readCanvasPresence(view, "u-me");
    expect(users.map((u) => u.userId)).toEqual(["u-a", "u-b"]);
    expect(users[0]).toEqual({ userId: "u-a", pointer: { x: 9.5, y: -3 }, selection: ["new"] });
    expect(users[1].selection).toHaveLength(20);
    expect(users[1].selection[0]).toBe("n1");
  });
});

describe("publishing this view's presence", () => {
  function setup() {
    const aw = client("u-me");
    let selection: string[] = [];
    const listeners = new Set<() => void>();
    const rt = {
      camera: () => ({ x: 100, y: 50, zoom: 2 }),
      store: {
        get state() {
          return { selection };
        },
        subscribe: (l: () => void) => (listeners.add(l), () => listeners.delete(l)),
      },
    } as unknown as CanvasRuntime;
    const host = document.createElement("div");
    document.body.append(host);
    const select = (ids: string[]) => {
      selection = ids;
      listeners.forEach((l) => l());
    };
    let writes = 0;
    aw.on("update", ({ updated }: { updated: number[] }) => updated.includes(aw.clientID) && writes++);
    return { aw, rt, host, select, writes: () => writes };
  }

  it("writes the pointer's world point and the selection when they change, and clears them on close", () => {
    const { aw, rt, host, select, writes } = setup();
    const stop = publishCanvasPresence(rt, aw, host);
    expect(aw.getLocalState()!.canvas).toEqual({ sel: [] });
    host.dispatchEvent(new PointerEvent("pointermove", { clientX: 301, clientY: 151 }));
    expect(aw.getLocalState()!.canvas).toEqual({ x: 101, y: 51, sel: [] });
    const before = writes();
    select([]);
    host.dispatchEvent(new PointerEvent("pointermove", { clientX: 301, clientY: 151 }));
    expect(writes()).toBe(before);
    select(["n1"]);
    // The leave the engine sends when a press's capture ends, over the canvas still, keeps the pointer.
    const child = host.appendChild(document.createElement("div"));
    const under = vi.spyOn(document, "elementFromPoint").mockReturnValue(child);
    host.dispatchEvent(new PointerEvent("pointerleave", { clientX: 301, clientY: 151 }));
    expect(aw.getLocalState()!.canvas).toEqual({ x: 101, y: 51, sel: ["n1"] });
    under.mockReturnValue(document.body);
    host.dispatchEvent(new PointerEvent("pointerleave"));
    expect(aw.getLocalState()!.canvas).toEqual({ sel: ["n1"] });
    // The entry comes back after leaving and joining again.
    aw.setLocalState(null);
    aw.setLocalState({ user: { userId: "u-me" } });
    expect(aw.getLocalState()!.canvas).toEqual({ sel: ["n1"] });
    under.mockRestore();
    stop();
    expect(aw.getLocalState()!.canvas).toBeNull();
  });
});
