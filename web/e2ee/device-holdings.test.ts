import { describe, expect, it } from "vitest";
import { DeviceHoldings } from "@/e2ee/device-holdings";
import { KeyStore, memoryBackend, type KeyBackend } from "@/e2ee/key-store";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { newDevice } from "@/e2ee/test-keys";

/** A backend that counts reads and can hold them until released. */
function countingBackend() {
  const inner = memoryBackend();
  const held: (() => void)[] = [];
  const state = { reads: 0, hold: false };
  const wait = () => (state.hold ? new Promise<void>((r) => held.push(r)) : Promise.resolve());
  const backend: KeyBackend = {
    get: async (k) => {
      state.reads++;
      await wait();
      return inner.get(k);
    },
    keys: async (p) => {
      state.reads++;
      await wait();
      return inner.keys(p);
    },
    put: (k, v) => inner.put(k, v),
    deleteRange: (p) => inner.deleteRange(p),
  };
  return { backend, state, release: () => held.splice(0).forEach((r) => r()) };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("DeviceHoldings", () => {
  it("answers every view from one read, and reads again only on the account's notices", async () => {
    const { backend, state } = countingBackend();
    const store = new KeyStore(backend);
    const { channel } = newDevice();
    const holdings = new DeviceHoldings(store, channel);
    const key = await generateWorkspaceKey();
    await store.setAccountKey("u1", { privateKey: key, publicKey: "PK" });
    await store.setWorkspaceKey("u1", "w1", 1, key);

    const asks = await Promise.all(Array.from({ length: 20 }, () => holdings.readPublicKey("u1")));
    expect(new Set(asks)).toEqual(new Set(["PK"]));
    expect(await holdings.readWorkspaceKey("u1", "w1")).toBe(true);
    const afterFirst = state.reads;
    await Promise.all(Array.from({ length: 20 }, () => holdings.readWorkspaceKey("u1", "w1")));
    expect(state.reads).toBe(afterFirst);
    expect([holdings.publicKey("u1"), holdings.holdsWorkspaceKey("u1", "w1")]).toEqual(["PK", true]);

    // Another account's notice and another workspace's keys change nothing here.
    channel.post({ type: "locked", accountId: "u2" });
    channel.post({ type: "keys-updated", accountId: "u1", workspaceId: "w2" });
    await tick();
    expect(state.reads).toBe(afterFirst);

    // The lock clears the store, then tells: both answers follow.
    await store.clearAccount("u1");
    channel.post({ type: "locked", accountId: "u1" });
    await tick();
    await tick();
    expect([holdings.publicKey("u1"), holdings.holdsWorkspaceKey("u1", "w1")]).toEqual([null, false]);
  });

  it("keeps showing the old answer while reading again, and a read begun before a notice never lands after it", async () => {
    const { backend, state, release } = countingBackend();
    const store = new KeyStore(backend);
    const { channel } = newDevice();
    const holdings = new DeviceHoldings(store, channel);
    const seen: (string | null | undefined)[] = [];
    holdings.subscribe(() => seen.push(holdings.publicKey("u1")));

    state.hold = true;
    const first = holdings.readPublicKey("u1"); // reads "nothing stored", held
    await tick();
    const key = await generateWorkspaceKey();
    await store.setAccountKey("u1", { privateKey: key, publicKey: "PK" });
    channel.post({ type: "unlocked", accountId: "u1" }); // reads again, held too
    expect(holdings.publicKey("u1")).toBeUndefined();
    release();
    await first;
    await tick();
    release();
    await tick();
    await tick();
    // The older read's null never showed.
    expect(seen).toEqual(["PK"]);

    // A notice now: "PK" stays visible until the new read answers.
    channel.post({ type: "unlocked", accountId: "u1" });
    expect(holdings.publicKey("u1")).toBe("PK");
    release();
    await tick();
    await tick();
    expect(holdings.publicKey("u1")).toBe("PK");
  });
});
