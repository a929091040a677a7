import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import * as encoding from "lib0/encoding";
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from "y-protocols/awareness";
import { AwarenessThrottle } from "@/sync/awareness-throttle";
import { WorkspaceRequestError } from "@/accounts/server";
import { frameDocName } from "@/sync/frame-guard";
import { computeStatus, retryDelay, statusText, type StatusInputs } from "@/sync/status";
import { TicketCache } from "@/sync/ticket-cache";

const frame = (name: string, rest = [0, 2]) => {
  const bytes = new TextEncoder().encode(name);
  return new Uint8Array([bytes.length, ...bytes, ...rest]);
};

describe("frame names", () => {
  it.each([
    ["a plain name", frame("ws:a:page:b"), "ws:a:page:b"],
    ["a two-byte length", (() => { const n = "x".repeat(200); const b = new TextEncoder().encode(n); return new Uint8Array([0xc8, 0x01, ...b]); })(), "x".repeat(200)],
    ["an empty frame", new Uint8Array([]), ""],
    ["a length past the end", new Uint8Array([10, 65, 66]), ""],
    ["a length of six bytes", new Uint8Array([0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 65]), ""],
    ["invalid UTF-8", new Uint8Array([2, 0xff, 0xfe]), ""],
  ])("%s", (_what, bytes, name) => {
    expect(frameDocName(bytes)).toBe(name);
  });
});

describe("status", () => {
  const base: StatusInputs = { unauthorized: false, tooOld: false, paused: null, online: true, socket: "connected", failures: 0, errors: 0, busy: false };
  it.each([
    ["all flags: unauthorized wins", { unauthorized: true, tooOld: true, paused: "suspended" as const }, "unauthorized"],
    ["too old before paused", { tooOld: true, paused: "suspended" as const }, "tooOld"],
    ["paused before offline", { paused: "suspended" as const, online: false }, "paused-suspended"],
    ["errors before syncing", { errors: 1, busy: true }, "error"],
    ["busy", { busy: true }, "syncing"],
    ["idle", {}, "synced"],
    ["first connect", { socket: "connecting" as const }, "connecting"],
    ["after a failure", { socket: "disconnected" as const, failures: 1 }, "offline"],
    ["no network", { online: false }, "offline"],
  ])("%s", (_what, patch, status) => {
    expect(computeStatus({ ...base, ...patch })).toBe(status);
  });

  it("counts pages in the syncing text", () => {
    expect(statusText("syncing", 0).text).toBe("Syncing…");
    expect(statusText("syncing", 1).text).toBe("Syncing 1 page…");
    expect(statusText("syncing", 3).text).toBe("Syncing 3 pages…");
    expect(statusText("offline").text).toBe("Offline: changes are saved on this device");
  });

  it.each([
    [0, 0, 1000],
    [0, 0.99, 1000],
    [3, 0, 1000],
    [3, 0.999999, 8000],
    [10, 0.5, 15500],
  ])("waits round(1000 + r × (min(30000, 2^k s) − 1000)): k=%i r=%f", (k, r, ms) => {
    expect(retryDelay(k, r)).toBe(ms);
  });
});

describe("TicketCache", () => {
  it("shares one fetch, keeps the ticket 30 s and fetches again after a refusal", async () => {
    let now = 0;
    const fetcher = vi.fn<() => Promise<string>>().mockResolvedValueOnce("t1").mockRejectedValueOnce(new WorkspaceRequestError("no", 401)).mockResolvedValueOnce("t2");
    const cache = new TicketCache(fetcher, () => now);
    expect(await Promise.all([cache.get(), cache.get()])).toEqual(["t1", "t1"]);
    now = 29999;
    expect(await cache.get()).toBe("t1");
    expect(fetcher).toHaveBeenCalledTimes(1);
    now = 30000;
    await expect(cache.get()).rejects.toMatchObject({ status: 401 });
    expect(await cache.get()).toBe("t2");
    expect(fetcher).toHaveBeenCalledTimes(3);
  });
});

describe("outgoing awareness", () => {
  const frameFor = (awareness: import("y-protocols/awareness").Awareness, clients: number[]) => {
    const e = encoding.createEncoder();
    encoding.writeVarString(e, "ws:a:page:p");
    encoding.writeVarUint(e, 1);
    encoding.writeVarUint8Array(e, encodeAwarenessUpdate(awareness, clients));
    return encoding.toUint8Array(e);
  };

  it("sends own changes at most every 100 ms, the newest last; removals and answers go at once", () => {
    vi.useFakeTimers();
    try {
      const doc = new Y.Doc();
      const awareness = new Awareness(doc);
      const sent: Uint8Array[] = [];
      const throttle = new AwarenessThrottle((f) => sent.push(f));
      const frames = [1, 2, 3].map((n) => {
        awareness.setLocalState({ user: { userId: "u" }, n });
        return frameFor(awareness, [doc.clientID]);
      });
      frames.forEach((f) => throttle.push(f));
      expect(sent).toEqual([frames[0]]);
      vi.advanceTimersByTime(100);
      expect(sent).toEqual([frames[0], frames[2]]);

      awareness.setLocalState({ user: { userId: "u" }, n: 4 });
      const held = frameFor(awareness, [doc.clientID]);
      throttle.push(held);
      awareness.setLocalState(null);
      const removal = frameFor(awareness, [doc.clientID]);
      throttle.push(removal);
      expect(sent.slice(2)).toEqual([held, removal]);

      const other = new Awareness(new Y.Doc());
      other.setLocalState({ user: { userId: "v" } });
      applyAwarenessUpdate(awareness, encodeAwarenessUpdate(other, [other.clientID]), "remote");
      awareness.setLocalState({ user: { userId: "u" } });
      const answer = frameFor(awareness, [doc.clientID, other.clientID]);
      throttle.push(answer);
      expect(sent.at(-1)).toBe(answer);
      throttle.destroy();
    } finally {
      vi.useRealTimers();
    }
  });
});
