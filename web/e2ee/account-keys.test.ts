import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { WorkspaceRequestError } from "@/accounts/server";
import {
  AccountKeys,
  accountState,
  keyErrorText,
  NOT_A_RECOVERY_KEY,
  UnlockError,
  WRONG_PASSPHRASE,
  WRONG_RECOVERY_KEY,
  type Credential,
} from "@/e2ee/account-keys";
import type { AccountKeyRecord } from "@/e2ee/e2ee-api";
import { KeyStore, memoryBackend, type KeyBackend } from "@/e2ee/key-store";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { registerUnlockHook, runUnlockHooks } from "@/e2ee/lock-hooks";
import { apiFor, newDevice } from "@/e2ee/test-keys";
import { signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";

let server: NorvaneServer;
beforeAll(async () => {
  server = await startNorvaneServer();
});
afterAll(() => server.close());

const PASS = "purple otter sings loudly";
const NEXT = "seven quiet harbour lights";

function program(account: TestAccount, device = newDevice()) {
  const api = apiFor(server, account);
  const keys = new AccountKeys({ accountId: account.id, api, ...device, lock: async () => device.store.clearAccount(account.id) });
  const state = async () => accountState(await api.getAccountKey(), await keys.devicePublicKey());
  return { api, keys, device, state, record: async () => (await api.getAccountKey())! };
}

async function unlockError(p: ReturnType<typeof program>, credential: Credential, record?: AccountKeyRecord): Promise<UnlockError> {
  const err = await p.keys.unlock(credential, record ?? (await p.record())).catch((e: unknown) => e);
  expect(err).toBeInstanceOf(UnlockError);
  return err as UnlockError;
}

describe("account keys against the server", () => {
  it("sets up, unlocks elsewhere by passphrase or a sloppily typed recovery key, and refuses wrong credentials", async () => {
    const account = await signUpAccount(server, "ada@example.com");
    const first = program(account);
    expect(await first.state()).toBe("not-set-up");
    const { recoveryKey, stored } = await first.keys.setup(PASS);
    expect(stored).toBe(true);
    expect(await first.state()).toBe("unlocked");
    // A second set-up anywhere meets the existing key.
    const other = program(account);
    const exists = await other.keys.setup(PASS).catch((e: unknown) => e);
    expect((exists as WorkspaceRequestError).code).toBe("KEY_EXISTS");

    const second = program(account);
    expect(await second.state()).toBe("locked");
    const cases: [Credential, string, UnlockError["reason"]][] = [
      [{ passphrase: "not the passphrase" }, WRONG_PASSPHRASE, "wrong-passphrase"],
      [{ recoveryKey: "NVRK-1234" }, NOT_A_RECOVERY_KEY, "bad-recovery-key"],
      // Well formed (valid check symbol) but another key.
      [{ recoveryKey: "NVRK-00000-00000-00000-00000-00000-00" }, WRONG_RECOVERY_KEY, "wrong-recovery-key"],
    ];
    for (const [credential, message, reason] of cases) expect(await unlockError(second, credential)).toMatchObject({ message, reason });
    await second.keys.unlock({ passphrase: PASS }, await second.record());
    expect(await second.state()).toBe("unlocked");

    const third = program(account);
    const sloppy = "  " + recoveryKey.toLowerCase().replace(/-/g, " ").replace(/0/g, "o") + " ";
    await third.keys.unlock({ recoveryKey: sloppy }, await third.record());
    expect(await third.state()).toBe("unlocked");
  });

  it("a new passphrase keeps the recovery key working, and a new recovery key keeps the passphrase", async () => {
    const account = await signUpAccount(server, "bo@example.com");
    const p = program(account);
    const { recoveryKey } = await p.keys.setup(PASS);
    await p.keys.changePassphrase({ recoveryKey }, NEXT, await p.record());
    const fresh = () => program(account);
    expect((await unlockError(fresh(), { passphrase: PASS })).reason).toBe("wrong-passphrase");
    await fresh().keys.check({ passphrase: NEXT }, await p.record());
    await fresh().keys.check({ recoveryKey }, await p.record());

    const made = await p.keys.newRecoveryKey({ passphrase: NEXT }, await p.record());
    expect(made.recoveryKey).not.toBe(recoveryKey);
    expect((await unlockError(fresh(), { recoveryKey })).reason).toBe("wrong-recovery-key");
    await fresh().keys.check({ recoveryKey: made.recoveryKey }, await p.record());
    await fresh().keys.check({ passphrase: NEXT }, await p.record());
    // A new passphrase must follow the rule, checked before anything is sent.
    await expect(p.keys.changePassphrase({ passphrase: NEXT }, "short", await p.record())).rejects.toThrow("Use at least 12 characters.");
  });

  it("a rewrap from a device whose key was reset elsewhere is refused with KEY_MISMATCH", async () => {
    const account = await signUpAccount(server, "cy@example.com");
    const a = program(account);
    await a.keys.setup(PASS);
    const old = await a.record();
    const b = program(account);
    await b.keys.reset(NEXT);
    const err = await a.keys.changePassphrase({ passphrase: PASS }, "another long passphrase", old).catch((e: unknown) => e);
    expect(keyErrorText(err)).toBe("Your key changed on another device. Reload and try again.");
    expect(await a.state()).toBe("locked");
  });

  it("set-up still hands over the recovery key when the device copy can't be kept", async () => {
    const account = await signUpAccount(server, "di@example.com");
    const broken: KeyBackend = { ...memoryBackend(), put: async () => Promise.reject(new Error("disk full")) };
    const p = program(account, { store: new KeyStore(broken), channel: newDevice().channel });
    const result = await p.keys.setup(PASS);
    expect(result.stored).toBe(false);
    expect(result.recoveryKey).toMatch(/^NVRK-/);
    expect(await p.state()).toBe("locked");
    // The key shown is the real one.
    await program(account).keys.unlock({ recoveryKey: result.recoveryKey }, await p.record());
  });

  it("an unlock whose account key can't be kept stays locked: what its hooks brought back goes again", async () => {
    const account = await signUpAccount(server, "dj@example.com");
    await program(account).keys.setup(PASS);
    const backend = memoryBackend();
    const store = new KeyStore({ ...backend, put: async (k, v) => (k.endsWith("/private") ? Promise.reject(new Error("disk full")) : backend.put(k, v)) });
    const p = program(account, { store, channel: newDevice().channel });
    const heard: string[] = [];
    p.device.channel.subscribe((m) => heard.push(m.type));
    const off = registerUnlockHook(async (id, key) => {
      expect(key.publicKey).toBe((await p.record()).publicKey);
      await store.setWorkspaceKey(id, "w", 1, await generateWorkspaceKey());
    });
    try {
      await expect(p.keys.unlock({ passphrase: PASS }, await p.record())).rejects.toThrow("disk full");
    } finally {
      off();
    }
    expect(await store.holdsAccount(account.id)).toBe(false);
    expect(heard).toEqual(["locked"]);
  });
});

describe("unlock hooks", () => {
  it("are waited for no longer than the wait, and a failing one stops nothing", async () => {
    const offs = [registerUnlockHook(() => new Promise(() => {})), registerUnlockHook(async () => Promise.reject(new Error("no")))];
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const started = Date.now();
      await runUnlockHooks("acc", {} as never, 50);
      expect(Date.now() - started).toBeLessThan(1000);
      expect(errors).toHaveBeenCalledTimes(1);
    } finally {
      offs.forEach((off) => off());
      errors.mockRestore();
    }
  });
});

describe("account state and error texts", () => {
  const record = { publicKey: "AAAA", kdf: {}, wrappedByPassphrase: "", wrappedByRecovery: "", fingerprint: "" } as unknown as AccountKeyRecord;
  it.each([
    [undefined, null, "loading"],
    [record, undefined, "loading"],
    [null, null, "not-set-up"],
    [record, null, "locked"],
    [record, "BBBB", "locked"],
    [record, "AAAA", "unlocked"],
  ] as const)("record %o with device key %o reads %s", (r, device, state) => {
    expect(accountState(r, device)).toBe(state);
  });

  it.each([
    [new WorkspaceRequestError("x", 0), "Can't reach the server. Check your connection and try again."],
    [new WorkspaceRequestError("x", 409, "KEY_EXISTS"), "Encryption was set up on another device just now. Unlock with that passphrase instead."],
    [new WorkspaceRequestError("Quota", 500, "INTERNAL"), "Quota"],
    [new UnlockError("wrong-passphrase", WRONG_PASSPHRASE), WRONG_PASSPHRASE],
    ["?", "Something went wrong. Try again."],
  ])("%o shows %s", (err, text) => expect(keyErrorText(err)).toBe(text));
});
