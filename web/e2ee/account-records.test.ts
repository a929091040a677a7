import { describe, expect, it } from "vitest";
import { buildAad } from "@/e2ee/aad";
import { toHex } from "@/e2ee/bytes";
import { aesSealRecord } from "@/e2ee/primitives";
import { openAnchor, sealAnchor } from "@/e2ee/anchor";
import { workspaceKeyHash } from "@/e2ee/keys";
import { deriveRecoveryKey, parseRecoveryKey } from "@/e2ee/recovery-key";
import { expectE2ee, fixedAccount, fixedAesKey, flipped, hex, withSeed } from "@/e2ee/test-fixtures";
import { unwrapAccountKey, wrapAccountKey } from "@/e2ee/wrapped-key";

const subtle = globalThis.crypto.subtle;

const GOLDEN_WRAP_RECOVERY =
  "01d39ba3670d20df6a034d9738c4195685470ecf014fd145608e05e0549adf1d42dd81fd53248d0add60245ece45d77e" +
  "9e29bbaba68c05794ef2339e2fcd86e14cf29493f2362ee0cea2551664368fddcc99bf4bcda6b91ea4972ede85011fe3" +
  "394e37bcac348ab9c8d0d94ae2840034289971504e93dc15481ec8f99edcb0a301d995a6d289593edf16ab5b4335253b" +
  "0e0764ec24aaeb5e0808eea5e686ba51e87d1bb929991e";
const GOLDEN_ANCHOR =
  "01accf7eb5371ceb53866df42178946c1b2dbb63907c4e3bf085f2a7be2dd7e54f9056a32d7bbb3bef5728e9dd41a8a1" +
  "bcca566cfc7a97f2d25186d02cf523508c";

/** Same private key? Both must agree on the secret shared with a third key. */
async function sameSecret(a: CryptoKey, b: CryptoKey): Promise<boolean> {
  const peer = (await fixedAccount(2)).pair.publicKey;
  const bits = async (k: CryptoKey) => toHex(new Uint8Array(await subtle.deriveBits({ name: "ECDH", public: peer }, k, 256)));
  return (await bits(a)) === (await bits(b));
}

describe("wrapped account key", () => {
  it("wraps under the recovery key into fixed bytes and unwraps stored ones", async () => {
    const ann = await fixedAccount(0);
    const wrappingKey = await deriveRecoveryKey(parseRecoveryKey("NVRK-0024H-36H2N-CSVRH-6DAQF-6DVVQ-ZW"));
    const context = { wrappingKey, userId: "ann", method: "recovery" as const, publicKey: ann.publicKey };
    const record = await withSeed(8, () => wrapAccountKey({ ...context, privateKey: ann.privateKey }));
    expect(toHex(record)).toBe(GOLDEN_WRAP_RECOVERY);
    const unwrapped = await unwrapAccountKey({ ...context, record: hex(GOLDEN_WRAP_RECOVERY) });
    expect(unwrapped.extractable).toBe(false);
    expect(await sameSecret(unwrapped, ann.privateKey)).toBe(true);
    expect((await unwrapAccountKey({ ...context, record, extractable: true })).extractable).toBe(true);
  });

  it("binds the user, the method and the public key (in canonical form)", async () => {
    const ann = await fixedAccount(0);
    const bob = await fixedAccount(1);
    const wrappingKey = await fixedAesKey(0x33);
    const context = { wrappingKey, userId: "ann", method: "passphrase" as const, publicKey: ann.publicKey };
    const record = await wrapAccountKey({ ...context, privateKey: ann.privateKey });
    const unpadded = ann.publicKey.replace(/=+$/, "");
    await expect(unwrapAccountKey({ ...context, publicKey: unpadded, record })).resolves.toBeDefined();
    for (const change of [{ userId: "bob" }, { method: "recovery" as const }, { publicKey: bob.publicKey }]) {
      await expectE2ee(unwrapAccountKey({ ...context, ...change, record }), "decrypt-failed");
    }
    await expectE2ee(unwrapAccountKey({ ...context, wrappingKey: await fixedAesKey(0x34), record }), "decrypt-failed");
  });

  it("checks version and size; a wrapped non-key fails as an invalid private key", async () => {
    const ann = await fixedAccount(0);
    const wrappingKey = await fixedAesKey(0x33);
    const context = { wrappingKey, userId: "ann", method: "passphrase" as const, publicKey: ann.publicKey };
    const record = await wrapAccountKey({ ...context, privateKey: ann.privateKey });
    await expectE2ee(unwrapAccountKey({ ...context, record: flipped(record, 0, 0x02) }), "unsupported-version", "Unknown wrap version");
    await expectE2ee(unwrapAccountKey({ ...context, record: record.subarray(0, 28) }), "bad-format", "Wrapped key too short");
    // A 29-byte record is the right size, so it gets as far as decryption.
    await expectE2ee(unwrapAccountKey({ ...context, record: record.subarray(0, 29) }), "decrypt-failed");
    const junk = await aesSealRecord(wrappingKey, Uint8Array.of(1), new Uint8Array(20), buildAad("account", ["ann", "passphrase", ann.publicKey]));
    await expectE2ee(unwrapAccountKey({ ...context, record: junk }), "bad-format", "Invalid private key");
    await expectE2ee(wrapAccountKey({ ...context, method: "pin" as "passphrase", privateKey: ann.privateKey }), "bad-input");
  });
});

describe("anchor", () => {
  it("seals the epoch and key hash into fixed bytes only the key holder opens", async () => {
    const ann = await fixedAccount(0);
    const keyHash = await workspaceKeyHash("ws1", 2, await fixedAesKey(0x22));
    const context = { userId: "ann", workspaceId: "ws1", publicKey: ann.publicKey, privateKey: ann.privateKey };
    const record = await withSeed(5, () => sealAnchor({ ...context, epoch: 2, keyHash }));
    expect(toHex(record)).toBe(GOLDEN_ANCHOR);
    expect(record.length).toBe(65);
    expect(await openAnchor({ ...context, record: hex(GOLDEN_ANCHOR) })).toEqual({ epoch: 2, keyHash });
    const bob = await fixedAccount(1);
    await expectE2ee(openAnchor({ ...context, privateKey: bob.privateKey, record }), "decrypt-failed");
    await expectE2ee(openAnchor({ ...context, workspaceId: "ws2", record }), "decrypt-failed");
    await expectE2ee(openAnchor({ ...context, userId: "bob", record }), "decrypt-failed");
  });

  it("checks the exact length and version", async () => {
    const ann = await fixedAccount(0);
    const context = { userId: "ann", workspaceId: "ws1", publicKey: ann.publicKey, privateKey: ann.privateKey };
    const record = hex(GOLDEN_ANCHOR);
    for (const bad of [record.subarray(0, 64), new Uint8Array([...record, 0]), new Uint8Array(0)]) {
      await expectE2ee(openAnchor({ ...context, record: bad }), "bad-format", "Invalid anchor length");
    }
    await expectE2ee(openAnchor({ ...context, record: flipped(record, 0, 0x02) }), "unsupported-version", "Unknown record version");
    await expectE2ee(sealAnchor({ ...context, epoch: 1, keyHash: new Uint8Array(31) }), "bad-input", "Bad key hash");
  });
});
