import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { WorkspaceRequestError } from "@/accounts/server";
import { AccountKeys } from "@/e2ee/account-keys";
import { DeviceHoldings, workspaceKeyHolding } from "@/e2ee/device-holdings";
import { keyedMember, newDevice, TEST_PASSPHRASE } from "@/e2ee/test-keys";
import { workspaceLockOf, type PageLock, type WorkspaceLockFacts } from "@/e2ee/use-page-lock";
import { WorkspaceKeys } from "@/e2ee/workspace-keys";
import { createServerWorkspace, startNorvaneServer, type NorvaneServer } from "@/sync/test-server";

describe("workspace lock state", () => {
  const unlocked: WorkspaceLockFacts = { enabled: true, account: "unlocked", holding: "none", viewOffered: true, viewRead: true };
  const cases: [string, Partial<WorkspaceLockFacts>, PageLock, boolean][] = [
    ["fresh program, unlocked, no key and no view yet", { viewRead: false }, "loading", true],
    ["view read, not a keyholder", {}, "waiting", false],
    ["view read, its grant stored and the device read again", { holding: "held" }, "open", false],
    ["view read, its grant stored, the device still being read again", { holding: "none-rereading" }, "loading", true],
    ["device not read yet", { holding: undefined, viewRead: false }, "loading", true],
    ["not offered: nothing fetches a view", { viewOffered: false, viewRead: false }, "waiting", false],
    ["not offered, a key held", { viewOffered: false, viewRead: false, holding: "held" }, "open", false],
    ["account state loading", { account: "loading", viewRead: false }, "loading", false],
    ["account state loading, a key held", { account: "loading", holding: "held" }, "open", false],
    ["account locked", { account: "locked", viewRead: false }, "locked", false],
    ["not set up", { account: "not-set-up" }, "not-set-up", false],
    ["encryption not offered by the server", { enabled: false, viewOffered: false }, "locked", false],
  ];
  it.each(cases)("%s", (_, facts, lock, reading) => {
    expect(workspaceLockOf({ ...unlocked, ...facts })).toEqual({ lock, reading });
  });
});

describe("workspace lock of a fresh program after the unlock", () => {
  let server: NorvaneServer;
  beforeAll(async () => {
    server = await startNorvaneServer();
  });
  afterAll(() => server.close());

  const PASS = TEST_PASSPHRASE;
  let n = 0;

  const member = (name: string) => keyedMember(server, name);

  /**
   * A second program of the account, locked, its lock state followed through
   * every change of what it knows (as its views would see them).
   */
  async function freshProgram(m: Awaited<ReturnType<typeof member>>, workspaceId: string, api = m.api) {
    const device = newDevice();
    // The account's state hears the notices first, as the views' own reading of it does.
    let account: WorkspaceLockFacts["account"] = "locked";
    device.channel.subscribe((msg) => {
      if (msg.type === "unlocked") account = "unlocked";
      note();
    });
    const holdings = new DeviceHoldings(device.store, device.channel);
    const keys = new WorkspaceKeys({ accountId: m.account.id, workspaceId, api, ...device });
    await holdings.readWorkspaceKey(m.account.id, workspaceId);
    const lock = () =>
      workspaceLockOf({
        enabled: true,
        account,
        holding: workspaceKeyHolding(holdings, m.account.id, workspaceId),
        viewOffered: true,
        viewRead: keys.viewRead(),
      }).lock;
    const seen: PageLock[] = [];
    const note = () => {
      if (seen[seen.length - 1] !== lock()) seen.push(lock());
    };
    holdings.subscribe(note);
    keys.onViewRead(note);
    note();
    const unlock = async () =>
      new AccountKeys({ accountId: m.account.id, api: m.api, ...device, lock: async () => {} }).unlock(
        { passphrase: PASS },
        (await m.api.getAccountKey())!,
      );
    const settled = async () => {
      for (let i = 0; i < 200 && lock() === "loading"; i++) await new Promise((r) => setTimeout(r, 5));
      return lock();
    };
    return { device, keys, lock, seen, unlock, settled };
  }

  async function workspace(owner: Awaited<ReturnType<typeof member>>, others: [Awaited<ReturnType<typeof member>>, string][] = []) {
    const id = `lockws${n++}`;
    await createServerWorkspace(server, owner.account, id);
    for (const [m, role] of others) server.controls.setRole(id, m.account.id, role);
    await new WorkspaceKeys({ accountId: owner.account.id, workspaceId: id, api: owner.api, ...owner.device }).ensureEpoch();
    return id;
  }

  it("a member with access goes from loading to open and never says waiting", async () => {
    const owner = await member("Olga");
    const ws = await workspace(owner);
    const program = await freshProgram(owner, ws);
    await program.unlock();
    expect(program.lock()).toBe("loading");
    // The view's refresh: it stores the granted key, then the device is read again.
    await program.keys.refresh();
    expect(await program.settled()).toBe("open");
    expect(program.seen).toEqual(["locked", "loading", "open"]);

    // Locked and unlocked again: a refresh begun before the unlock does not count as the view read after it.
    const before = program.keys.refresh();
    await program.device.store.clearAccount(owner.account.id);
    program.device.channel.post({ type: "locked", accountId: owner.account.id });
    await program.unlock();
    await before;
    expect(program.keys.viewRead()).toBe(false);
    await program.keys.refresh();
    expect(await program.settled()).toBe("open");
    expect(program.seen).not.toContain("waiting");
  });

  it("a member without a grant waits once the view was read, or once its fetch failed", async () => {
    const owner = await member("Olga");
    const bob = await member("Bob");
    const ws = await workspace(owner, [[bob, "member"]]);
    const program = await freshProgram(bob, ws);
    await program.unlock();
    expect(program.lock()).toBe("loading");
    await program.keys.refresh();
    expect(await program.settled()).toBe("waiting");

    const offline = {
      ...bob.api,
      getView: () => Promise.reject(new WorkspaceRequestError("Can't reach the server.", 0)),
    };
    const cut = await freshProgram(bob, ws, offline);
    await cut.unlock();
    expect(cut.lock()).toBe("loading");
    await expect(cut.keys.refresh()).rejects.toThrow();
    expect(await cut.settled()).toBe("waiting");
  });
});
