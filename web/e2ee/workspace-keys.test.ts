import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { AccountKeys } from "@/e2ee/account-keys";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { registerUnlockHook } from "@/e2ee/lock-hooks";
import { sameWorkspaceKey } from "@/e2ee/probe";
import { keyedMember, TEST_PASSPHRASE } from "@/e2ee/test-keys";
import { mayApprove, WaitingForAccessError, WorkspaceKeys } from "@/e2ee/workspace-keys";
import type { WorkspaceE2eeView } from "@/e2ee/e2ee-api";
import { createServerWorkspace, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";

let server: NorvaneServer;
beforeAll(async () => {
  server = await startNorvaneServer();
});
afterAll(() => server.close());

const PASS = TEST_PASSPHRASE;
let n = 0;

const member = (name: string) => keyedMember(server, name);

type Member = Awaited<ReturnType<typeof member>>;

function keysOf(m: Member, workspaceId: string, readOnly = false) {
  return new WorkspaceKeys({ accountId: m.account.id, workspaceId, api: m.api, ...m.device, readOnly: () => readOnly });
}

async function workspace(owner: Member, others: [Member, string][] = []): Promise<string> {
  const id = `ws${n++}`;
  await createServerWorkspace(server, owner.account as TestAccount, id);
  for (const [m, role] of others) server.controls.setRole(id, m.account.id, role);
  return id;
}

const until = async (check: () => Promise<boolean>) => {
  for (let i = 0; i < 400 && !(await check()); i++) await new Promise((r) => setTimeout(r, 5));
  if (!(await check())) throw new Error("timed out");
};
const epochsOf = (m: Member, ws: string) => m.device.store.workspaceEpochs(m.account.id, ws);
const grantsOf = (ws: string) => server.e2ee.state.space(ws).grants as Map<string, unknown>;

describe("workspace keys", () => {
  it("shares a refresh under way with later asks, but not across a key notice", async () => {
    const owner = await member("Olga");
    const ws = await workspace(owner);
    let views = 0;
    const api = { ...owner.api, getView: (id: string) => (views++, owner.api.getView(id)) };
    const keys = new WorkspaceKeys({ accountId: owner.account.id, workspaceId: ws, api, ...owner.device });
    await keys.ensureEpoch();
    views = 0;
    const first = keys.refresh();
    expect(keys.refresh()).toBe(first);
    owner.device.channel.post({ type: "unlocked", accountId: owner.account.id });
    const after = keys.refresh();
    expect(after).not.toBe(first);
    await Promise.all([first, after]);
    expect(views).toBe(2);
    // Once it ended, a refresh reads the server again.
    await keys.refresh();
    expect(views).toBe(3);
  });

  it("after a lock, an unlock takes the keys back from the view read last before the server answers", async () => {
    const owner = await member("Olga");
    const ws = await workspace(owner);
    let hold: Promise<void> | null = null;
    const api = { ...owner.api, getView: async (id: string) => (await hold, owner.api.getView(id)) };
    const keys = new WorkspaceKeys({ accountId: owner.account.id, workspaceId: ws, api, ...owner.device });
    const first = await keys.ensureEpoch();
    await keys.refresh();

    const ak = new AccountKeys({ accountId: owner.account.id, api: owner.api, ...owner.device, lock: async () => {} });
    await owner.device.store.clearAccount(owner.account.id);
    let answer!: () => void;
    hold = new Promise((r) => (answer = r));
    await ak.unlock({ passphrase: PASS }, (await owner.api.getAccountKey())!);
    const refreshed = keys.refresh();
    await until(async () => (await keys.ring.current()) !== null);
    expect(await sameWorkspaceKey(first.key, (await keys.ring.current())!.key)).toBe(true);
    answer();
    expect((await refreshed).stored).toBe(true);
    expect(await epochsOf(owner, ws)).toEqual([1]);
  });

  it("an unlock gives the keys of the view read last back before it tells the views, and the ring has them at hand", async () => {
    const owner = await member("Olga");
    const ws = await workspace(owner);
    const keys = keysOf(owner, ws);
    const first = await keys.ensureEpoch();
    await keys.refresh();
    const off = registerUnlockHook((id, key) => (id === owner.account.id ? keys.restoreAfterUnlock(key) : undefined));
    try {
      await owner.device.store.clearAccount(owner.account.id);
      owner.device.channel.post({ type: "locked", accountId: owner.account.id });
      const ring = new WorkspaceKeyRing(owner.account.id, ws, owner.device);
      const heard: Promise<CryptoKey | null>[] = [];
      owner.device.channel.subscribe((m) => {
        if (m.type === "unlocked") heard.push(ring.current().then((c) => c?.key ?? null));
      });
      const reads = vi.spyOn(owner.device.store, "getWorkspaceKey");
      const ak = new AccountKeys({ accountId: owner.account.id, api: owner.api, ...owner.device, lock: async () => {} });
      await ak.unlock({ passphrase: PASS }, (await owner.api.getAccountKey())!);
      expect(heard).toHaveLength(1);
      const atNotice = await heard[0];
      expect(atNotice && (await sameWorkspaceKey(first.key, atNotice))).toBe(true);
      // Remembered as it was stored: the engine is not asked to unwrap it again.
      expect(reads).not.toHaveBeenCalled();
    } finally {
      off();
    }
  });

  it("starts epoch 1, keeps a newcomer waiting until approved, then both hold the same key", async () => {
    const owner = await member("Olga");
    const bob = await member("Bob");
    const ws = await workspace(owner, [[bob, "member"]]);
    const ok = keysOf(owner, ws);
    const first = await ok.ensureEpoch();
    expect(first.epoch).toBe(1);
    expect((await ok.ensureEpoch()).epoch).toBe(1);

    const bk = keysOf(bob, ws);
    await expect(bk.ensureEpoch()).rejects.toBeInstanceOf(WaitingForAccessError);
    const { view } = await ok.refresh();
    expect(view.waiting.map((w) => [w.id, w.name])).toEqual([[bob.account.id, "Bob"]]);
    expect(await ok.approve(view, view.waiting)).toBe(1);

    const seen = await bk.refresh();
    expect(seen.trust.sharedBy?.id).toBe(owner.account.id);
    expect(seen.trust.unverified).toEqual([]);
    const bobs = await bk.ring.forEpoch(1);
    expect(bobs && (await sameWorkspaceKey(first.key, bobs))).toBe(true);
    expect(seen.view.keyholders.sort()).toEqual([owner.account.id, bob.account.id].sort());
  });

  it("trusts a first grant of epoch 3 through a new anchor and epoch 4 through its chain link", async () => {
    const owner = await member("Olga");
    const bob = await member("Bob");
    const carl = await member("Carl");
    const ws = await workspace(owner, [[bob, "member"], [carl, "member"]]);
    const ok = keysOf(owner, ws);
    await ok.ensureEpoch();
    // Two members leave in turn: each asks for a new epoch.
    for (const who of [carl, bob]) {
      server.controls.setRole(ws, who.account.id, "member");
      server.controls.setRole(ws, who.account.id, null);
      await ok.refresh();
    }
    expect(await epochsOf(owner, ws)).toEqual([1, 2, 3]);
    server.controls.setRole(ws, bob.account.id, "member");
    const { view } = await ok.refresh();
    await ok.approve(view, view.waiting.filter((w) => w.id === bob.account.id));
    // Bob only gets the newest grant (older ones were never his).
    for (const e of [1, 2]) grantsOf(ws).delete(`${bob.account.id}/${e}`);
    const bk = keysOf(bob, ws);
    await bk.refresh();
    expect(await epochsOf(bob, ws)).toEqual([3]);

    server.controls.setRole(ws, carl.account.id, "member");
    server.controls.setRole(ws, carl.account.id, null);
    await ok.refresh();
    expect((await bk.refresh()).trust.unverified).toEqual([]);
    expect(await epochsOf(bob, ws)).toEqual([3, 4]);
  });

  it("lists a grant without a valid chain or anchor as unverified and never stores it", async () => {
    const owner = await member("Olga");
    const bob = await member("Bob");
    const ws = await workspace(owner, [[bob, "member"]]);
    const ok = keysOf(owner, ws);
    await ok.ensureEpoch();
    let { view } = await ok.refresh();
    await ok.approve(view, view.waiting);
    const bk = keysOf(bob, ws);
    await bk.refresh();
    server.e2ee.memberLeft(ws, "someone");
    ({ view } = await ok.refresh());
    expect(view.currentEpoch).toBe(2);
    // The server (or someone with it) swaps the chain link of epoch 2.
    const space = server.e2ee.state.space(ws);
    space.epochs.get(2).chain = space.epochs.get(2).roster.slice(0, 88);
    const seen = await bk.refresh();
    expect(seen.trust.unverified).toEqual([2]);
    expect(await epochsOf(bob, ws)).toEqual([1]);
  });

  it("rotates only as a writable keyholder, and a lost race re-reads the view and stops", async () => {
    const owner = await member("Olga");
    const admin = await member("Ann");
    const viewer = await member("Vic");
    const ws = await workspace(owner, [[admin, "admin"], [viewer, "viewer"]]);
    const ok = keysOf(owner, ws);
    await ok.ensureEpoch();
    const { view } = await ok.refresh();
    await ok.approve(view, view.waiting);
    const ak = keysOf(admin, ws);
    const vk = keysOf(viewer, ws, true);
    await Promise.all([ak.refresh(), vk.refresh()]);

    server.e2ee.memberLeft(ws, "gone");
    expect((await vk.refresh()).view.rotationNeeded).toBe(true);
    expect(server.e2ee.state.currentEpoch(server.e2ee.state.space(ws))).toBe(1);
    // Two keyholders rotate at once: one epoch 2, no error, rotation done.
    const [a, b] = await Promise.all([ok.refresh(), ak.refresh()]);
    expect(server.e2ee.state.currentEpoch(server.e2ee.state.space(ws))).toBe(2);
    expect([a.view.rotationNeeded, b.view.rotationNeeded]).toEqual([false, false]);
    // Everyone from the roster and admissions still listed gets the new epoch.
    await Promise.all([ok.refresh(), ak.refresh(), vk.refresh()]);
    for (const m of [owner, admin, viewer]) expect(await epochsOf(m, ws)).toEqual([1, 2]);
  });

  it("a suspended keyholder leaves the rotation to others, and the server refuses its key changes", async () => {
    const owner = await member("Olga");
    const ws = await workspace(owner);
    await keysOf(owner, ws).ensureEpoch();
    server.e2ee.memberLeft(ws, "gone");
    server.controls.suspend(owner.account.id);
    try {
      // The program holds back while the account is suspended…
      expect((await keysOf(owner, ws, true).refresh()).view.rotationNeeded).toBe(true);
      // …and a request that is sent anyway changes nothing.
      await expect(keysOf(owner, ws).refresh()).rejects.toMatchObject({ code: "ACCOUNT_SUSPENDED" });
      expect(server.e2ee.state.currentEpoch(server.e2ee.state.space(ws))).toBe(1);
    } finally {
      server.controls.suspend(owner.account.id, false);
    }
    await keysOf(owner, ws).refresh();
    expect(await epochsOf(owner, ws)).toEqual([1, 2]);
  });
});

describe("who may approve", () => {
  const view = (keyholders: string[], currentEpoch = 1) => ({ currentEpoch, keyholders }) as WorkspaceE2eeView;
  const roles: Record<string, string> = { o: "owner", a: "admin", m: "member", m2: "member" };
  const roleOf = (id: string) => roles[id];
  it.each([
    ["an owner keyholder", { userId: "o", role: "owner", view: view(["o", "m"]) }, true],
    ["a member when an admin holds the keys", { userId: "m", role: "member", view: view(["a", "m"]) }, false],
    ["a member when no owner or admin holds them", { userId: "m", role: "member", view: view(["m", "m2"]) }, true],
    ["a member without roles of the others", { userId: "m", role: "member", view: view(["m"]), roleOf: null }, false],
    ["an owner who is not a keyholder", { userId: "o", role: "owner", view: view(["m"]) }, false],
    ["a keyholder in a read-only workspace", { userId: "o", role: "owner", view: view(["o"]), writable: false }, false],
    ["a locked device", { userId: "o", role: "owner", view: view(["o"]), unlocked: false }, false],
    ["no epoch yet", { userId: "o", role: "owner", view: view([], 0) }, false],
  ])("%s", (_what, args, expected) => {
    expect(mayApprove({ unlocked: true, writable: true, roleOf, ...args })).toBe(expected);
  });
});
