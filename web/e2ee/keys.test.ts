import { describe, expect, it } from "vitest";
import { toHex } from "@/e2ee/bytes";
import {
  displayFingerprint,
  exportWorkspaceKey,
  fingerprint,
  generateAccountKeyPair,
  generateWorkspaceKey,
  importPublicKey,
  importPrivateKey,
  importWorkspaceKey,
  keyHashesEqual,
  toNonExtractable,
  workspaceKeyHash,
} from "@/e2ee/keys";
import { expectE2ee, fixedAccount, fixedAesKey, seededRandom, withSeed } from "@/e2ee/test-fixtures";

const PUBLIC_A =
  "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEa/kAoyvuJ/8iAqxVRswJ20xtvMgo9/WoEIUzdAY13SZWfXuPrXhnNp0dIL4lVsOn1PN/NmYRTLNzY8O8eU30Pw==";

describe("account keys", () => {
  it("fingerprints the SPKI bytes and shows the first half in groups", async () => {
    const fp = await fingerprint(PUBLIC_A);
    expect(fp).toBe("67a447f48553a9bebba389460e4f23e4642be12a");
    expect(displayFingerprint(fp)).toBe("67A4 47F4 8553 A9BE BBA3");
  });

  it.each([[""], ["67a447f4"], ["g".repeat(40)], ["67a447f48553a9bebba389460e4f23e4642be12a0"]])(
    "refuses the fingerprint %j",
    async (fp) => expectE2ee(() => displayFingerprint(fp), "bad-format", "Invalid fingerprint"),
  );

  it("generates from the random source and refuses bad key material", async () => {
    const pair = await withSeed(9, () => generateAccountKeyPair());
    expect(pair.publicKey).toBe((await fixedAccount(3)).publicKey);
    expect(pair.privateKey.extractable).toBe(true);
    await expectE2ee(importPublicKey("not base64!"), "bad-format", "Invalid public key");
    await expectE2ee(importPublicKey("AAAA"), "bad-format", "Invalid public key");
    await expectE2ee(importPrivateKey(new Uint8Array(40)), "bad-format", "Invalid private key");
  });

  it("keeps only non-extractable copies", async () => {
    const { privateKey } = await fixedAccount(0);
    const locked = await toNonExtractable(privateKey);
    expect(locked.extractable).toBe(false);
    const ws = await toNonExtractable(await fixedAesKey(0x11));
    expect(ws.extractable).toBe(false);
    await expectE2ee(exportWorkspaceKey(ws), "bad-input");
  });
});

describe("workspace keys", () => {
  it("are 32 raw bytes, non-extractable when imported unless asked", async () => {
    const raw = new Uint8Array(32).fill(7);
    expect((await importWorkspaceKey(raw)).extractable).toBe(false);
    expect(await exportWorkspaceKey(await importWorkspaceKey(raw, true))).toEqual(raw);
    for (const n of [0, 16, 31, 33]) {
      await expectE2ee(importWorkspaceKey(new Uint8Array(n)), "bad-format", "A workspace key is 32 bytes");
    }
    expect((await generateWorkspaceKey()).extractable).toBe(false);
    const made = await withSeed(1, () => generateWorkspaceKey(true));
    expect(await exportWorkspaceKey(made)).toEqual(seededRandom(1).bytes(32)); // drawn from the installed source
  });

  it("hash over the domain, word, workspace, epoch and raw key", async () => {
    const key = await fixedAesKey(0x22);
    const hash = await workspaceKeyHash("ws1", 2, key);
    expect(toHex(hash)).toBe("e89c57c4d8bfeb1acfa0151e281efcaeb4e9b6f317af0b5308cbb2f6b1135f20");
    expect(await workspaceKeyHash("ws1", 2, new Uint8Array(32).fill(0x22))).toEqual(hash);
    expect(keyHashesEqual(hash, await workspaceKeyHash("ws1", 2, key))).toBe(true);
    expect(keyHashesEqual(hash, await workspaceKeyHash("ws1", 3, key))).toBe(false);
    expect(keyHashesEqual(hash, await workspaceKeyHash("ws2", 2, key))).toBe(false);
    await expectE2ee(() => keyHashesEqual(hash, hash.subarray(1)), "bad-input", "Bad key hash");
    await expectE2ee(workspaceKeyHash("ws1", 0, key), "bad-input", "Invalid epoch");
    await expectE2ee(workspaceKeyHash("", 1, key), "bad-input", "Invalid workspace id");
  });
});
