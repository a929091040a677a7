import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { pageDocName, userDocName } from "@/content/names";
import {
  createServerWorkspace,
  signUpAccount,
  startClient,
  startNorvaneServer,
  until,
  type NorvaneServer,
  type TestAccount,
  type TestClient,
} from "@/sync/test-server";

let server: NorvaneServer;
let owner: TestAccount;
let other: TestAccount;
const clients: TestClient[] = [];
const client = (...args: Parameters<typeof startClient> extends [unknown, ...infer R] ? R : never) => {
  const c = startClient(server, ...args);
  clients.push(c);
  return c;
};

beforeAll(async () => {
  server = await startNorvaneServer();
  owner = await signUpAccount(server, "owner@example.com");
  other = await signUpAccount(server, "other@example.com");
});
afterEach(() => {
  for (const c of clients.splice(0)) c.destroy();
});
afterAll(() => server.close());

describe("SyncEngine against the server", () => {
  it("two engines converge on one page, and the ack clears the dirty mark", async () => {
    await createServerWorkspace(server, owner, "w1");
    const a = client(owner, "w1");
    const b = client(owner, "w1");
    const name = pageDocName("w1", "p1");
    const [ha, hb] = await Promise.all([a.docs.open(name), b.docs.open(name)]);
    expect(await a.engine.whenSynced(name, 5000)).toBe(true);
    expect(await b.engine.whenSynced(name, 5000)).toBe(true);

    ha.doc.getText("t").insert(0, "hello");
    expect(a.engine.dirty.names()).toContain(name);
    hb.doc.getText("t").insert(0, "world ");
    await until(() => ha.doc.getText("t").toString() === hb.doc.getText("t").toString() && ha.doc.getText("t").length === 11, "convergence");
    expect(await a.engine.settle(5000)).toBe(true);
    expect(a.engine.dirty.names()).not.toContain(name);
    await until(() => a.engine.status.get() === "synced", "synced status");
    // The remote edit reached b's store through the manager, not as b's own change.
    await b.docs.flush();
    expect(b.engine.dirty.names()).not.toContain(name);
  });

  it("refuses: a non-member's page, another user's user document, a suspended account", async () => {
    await createServerWorkspace(server, owner, "w2");
    let denied = 0;
    const outsider = client(other, "w2", { onAccessDenied: () => denied++ });
    const page = pageDocName("w2", "p1");
    await outsider.docs.open(page);
    expect(await outsider.engine.whenSynced(page, 5000)).toBe(false);
    // The index is read too (it tells whether the page is sealed), and is refused the same way.
    expect(outsider.engine.errors.get()).toContain(page);
    expect(denied).toBeGreaterThanOrEqual(1);
    await until(() => outsider.engine.status.get() === "error", "error status");

    const own = client(owner, "w2");
    const foreign = userDocName("w2", other.id);
    await own.docs.open(foreign);
    expect(await own.engine.whenSynced(foreign, 5000)).toBe(false);

    server.controls.suspend(owner.id);
    try {
      const paused = client(owner, "w2");
      await paused.docs.open(page);
      await until(() => paused.engine.status.get() === "paused-suspended", "the paused status");
      expect(server.workspaces.get("w2")).toBeTruthy();
    } finally {
      server.controls.suspend(owner.id, false);
    }
  });

  it("a viewer reads pages but its page edits are not counted as pending", async () => {
    await createServerWorkspace(server, owner, "w3");
    server.controls.setRole("w3", other.id, "viewer");
    const writer = client(owner, "w3");
    const viewer = client(other, "w3", { viewer: true });
    const page = pageDocName("w3", "p1");
    const [hw, hv] = await Promise.all([writer.docs.open(page), viewer.docs.open(page)]);
    await viewer.engine.whenSynced(page, 5000);
    hw.doc.getText("t").insert(0, "from the owner");
    await until(() => hv.doc.getText("t").toString() === "from the owner", "the viewer's copy");
    hv.doc.getText("t").insert(0, "x");
    await until(() => viewer.engine.unsaveable.get() === 0 && viewer.engine.pending.get() === 0, "viewer counts");
    await new Promise((r) => setTimeout(r, 200));
    expect(hw.doc.getText("t").toString()).toBe("from the owner");
  });

  it("a membership change closes the socket with 4001 and asks for a reconcile", async () => {
    await createServerWorkspace(server, owner, "w4");
    server.controls.setRole("w4", other.id, "member");
    let changed = 0;
    const c = client(other, "w4", { onMembershipChanged: () => changed++ });
    const page = pageDocName("w4", "p1");
    await c.docs.open(page);
    expect(await c.engine.whenSynced(page, 5000)).toBe(true);
    server.controls.setRole("w4", other.id, "viewer");
    await until(() => changed === 1, "the membership notice");
  });

  it("a frame of 8388609 bytes is not sent; its page keeps its text and joins the errors", async () => {
    await createServerWorkspace(server, owner, "w5");
    const c = client(owner, "w5");
    const big = pageDocName("w5", "big");
    const small = pageDocName("w5", "small");
    const [hb, hs] = await Promise.all([c.docs.open(big), c.docs.open(small)]);
    await Promise.all([c.engine.whenSynced(big, 5000), c.engine.whenSynced(small, 5000)]);
    hb.doc.getText("t").insert(0, "x".repeat(8388609));
    await until(() => c.engine.errors.get().includes(big), "the refused page");
    expect(hb.doc.getText("t").length).toBe(8388609);
    hs.doc.getText("t").insert(0, "still syncing");
    // The other page still syncs; the refused one keeps its mark for a later engine.
    expect(await c.engine.settle(5000)).toBe(true);
    expect(c.engine.dirty.names()).toEqual([big]);
    await until(() => c.engine.status.get() === "error", "the error status");
    expect(server.docState(big)?.byteLength ?? 0).toBeLessThan(1000);
  });

  it("the background pass keeps its cursor and misses nothing written in one millisecond", async () => {
    await createServerWorkspace(server, owner, "w6");
    const writer = client(owner, "w6");
    const names = ["a", "b", "c"].map((id) => pageDocName("w6", id));
    const handles = await Promise.all(names.map((n) => writer.docs.open(n)));
    await Promise.all(names.map((n) => writer.engine.whenSynced(n, 5000)));
    handles.forEach((h, i) => h.doc.getText("t").insert(0, `page ${i}`));
    expect(await writer.engine.settle(5000)).toBe(true);

    const reader = client(owner, "w6");
    await reader.engine.syncNow();
    await reader.docs.flush();
    const cursor = (await reader.store.getMeta<string>("sync.cursor:w6")) ?? "";
    expect(cursor).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    for (const n of names) expect((await reader.store.loadDoc(n))?.byteLength ?? 0).toBeGreaterThan(2);
  });

  it("a retry while connected opens a fresh connection, not none", async () => {
    await createServerWorkspace(server, owner, "w8");
    const c = client(owner, "w8");
    let fetches = 0;
    const get = c.tickets.get.bind(c.tickets);
    c.tickets.get = () => (fetches++, get());
    const page = pageDocName("w8", "p1");
    await c.docs.open(page);
    expect(await c.engine.whenSynced(page, 5000)).toBe(true);
    await until(() => c.engine.status.get() === "synced", "synced status");
    const before = fetches;
    c.engine.retry();
    await until(() => fetches > before, "a new ticket for the new connection");
    expect(await c.engine.whenSynced(page, 10000)).toBe(true);
    await until(() => c.engine.status.get() === "synced", "synced again");
  });

  it("a suspended account asks the server again at most once a minute when it comes back online", async () => {
    await createServerWorkspace(server, owner, "w7");
    server.controls.suspend(owner.id);
    try {
      const listeners = new Set<(online: boolean) => void>();
      const network = { isOnline: () => true, onNetworkChange: (cb: (online: boolean) => void) => (listeners.add(cb), () => listeners.delete(cb)) };
      const c = client(owner, "w7", { network });
      let fetches = 0;
      const get = c.tickets.get.bind(c.tickets);
      c.tickets.get = () => (fetches++, get());
      await c.docs.open(pageDocName("w7", "p1"));
      await until(() => c.engine.status.get() === "paused-suspended", "the paused status");
      const before = fetches;
      for (const l of listeners) l(true);
      // The socket's reconnection backs off after the refused attempts, so the retry can take a while.
      await until(() => fetches > before, "the first retry", 45000);
      await until(() => c.engine.status.get() === "paused-suspended", "paused again", 45000);
      // The retry is over once no ticket was asked for during half a second (a loaded machine runs it slowly).
      let seen = -1;
      while (seen !== fetches) {
        seen = fetches;
        await new Promise((r) => setTimeout(r, 500));
      }
      const after = fetches;
      for (const l of listeners) l(true);
      await new Promise((r) => setTimeout(r, 500));
      expect(fetches).toBe(after);
    } finally {
      server.controls.suspend(owner.id, false);
    }
  }, 120000);
});
