import { describe, expect, it } from "vitest";
import { buildAad } from "@/e2ee/aad";
import { toHex } from "@/e2ee/bytes";
import { aesSealRecord } from "@/e2ee/primitives";
import { sealChainLink, verifyChainLink } from "@/e2ee/chain";
import { openGrant, sealGrant } from "@/e2ee/grant";
import { exportWorkspaceKey, workspaceKeyHash } from "@/e2ee/keys";
import { sameWorkspaceKey } from "@/e2ee/probe";
import { normaliseRoster, openAdmission, openRoster, sealAdmission, sealRoster } from "@/e2ee/roster";
import { expectE2ee, fixedAccount, fixedAesKey, flipped, hex, withSeed } from "@/e2ee/test-fixtures";

const GOLDEN_GRANT =
  "02fca84178498fb8cc230514182e64274a3b739e7fa4f429151cbd149c4c437d151a33346fbe2734517c5fce30f0a3ed87b44cb92f1c54592c24096b50";
const GOLDEN_GRANT_EPHEMERAL =
  "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEf7nZWN/7CvGhw+5OFS2XB6SCuiI6ckiR79jBA32whVfI1HnKfcnXcM/NTofCyiXar8bXWkRiF8+aHh0GCjvNTg==";
const GOLDEN_CHAIN =
  "01526bf4673cce350e47c50fd56ab2cacd26127cdbc58031d60b2c1b95b9dc2ac0cb9e8d320eeb3666fa0d5f2c01199413ef7e82a2225004590b6ea502";
const GOLDEN_ADMISSION =
  "012c125e96e7f495ab2dd85b6350450c8aebe91d14e3a2a1484c87bcf26bacf1505f447efb9317532ccbca0a8d2c52349856a150f62d84b3064ed40296ee451a99e38f132a8f5da49e456858a5ff8d074ee522b8c5edfc7c305b6fbb83677328e6eda6ae7e76e04121293751e8b3da67d9040cf4bb240614d839b1730c5391ac8ed213747cf517b5820e28cdeea2e1d7b04a3c7af20a3705b7e7d7e49c25bbdbc4094333a91e50f7f4b7938387a8eb0a315f61155f2b6be1";
const GOLDEN_ROSTER =
  "0175302f4d7ab559289f2c3505d476c6f4b6cd233f020aae0b6360cb7152d5312cbd96b469970630e148bf34c21f72d4" +
  "521c634533a06ec5bf45f833a592bab426e3e00b3fc67926915e9e716a8ba015eed063a6651ca2436e9b45e83511f715" +
  "e4dbd4a5b9620f3daef6248ac8d85bc0a7fe1645efdf9e3d0d5c37fa3f450d6b833f6ae280690bd19c50cda562c59437" +
  "1ea60de4b613dfa82e84a7be74053791fa9fd366710a904565882eef109676f87f10747bad29b70b9056a726889edbaf" +
  "8788223b5304f186ae726c921efeb69f0a9b3a6b4332749567133f7fe9ecb812d975fd14e541f4c5e3deb7d423ba1bf0" +
  "bf04a9d55531ef1ea6d4b05f021de44eacf4b025ddddb6fc831f8c9f9567135d48674983611f39fb57531f07026764e7" +
  "32492c965acf48150e527861c1b1fc56544b842c7a1a96cc5a6641fa6e66dde518390c19366bd6d6f1d83fad0b36867e" +
  "016e079496a5";

async function parties() {
  const ann = await fixedAccount(0);
  const bob = await fixedAccount(1);
  const eve = await fixedAccount(2);
  const grant = {
    workspaceId: "ws1",
    epoch: 2,
    recipientId: "bob",
    recipientPublicKey: bob.publicKey,
    granterId: "ann",
    granterPublicKey: ann.publicKey,
  };
  return { ann, bob, eve, grant };
}

describe("grant", () => {
  it("seals into 61 fixed bytes the recipient opens to the same key", async () => {
    const { ann, bob, grant } = await parties();
    const workspaceKey = await fixedAesKey(0x22);
    const sealed = await withSeed(4, () => sealGrant({ ...grant, workspaceKey, granterPrivateKey: ann.privateKey }));
    expect(toHex(sealed.record)).toBe(GOLDEN_GRANT);
    expect(sealed.ephemeralPublicKey).toBe(GOLDEN_GRANT_EPHEMERAL);
    const open = { ...grant, record: hex(GOLDEN_GRANT), ephemeralPublicKey: GOLDEN_GRANT_EPHEMERAL, recipientPrivateKey: bob.privateKey };
    const key = await openGrant(open);
    expect(key.extractable).toBe(false);
    expect(await sameWorkspaceKey(key, workspaceKey)).toBe(true);
    const raw = await exportWorkspaceKey(await openGrant({ ...open, extractable: true }));
    expect(raw).toEqual(new Uint8Array(32).fill(0x22));
  });

  it("fails to open when any party, key or context is swapped", async () => {
    const { ann, bob, eve, grant } = await parties();
    const sealed = await sealGrant({ ...grant, workspaceKey: await fixedAesKey(0x22), granterPrivateKey: ann.privateKey });
    const open = { ...grant, record: sealed.record, ephemeralPublicKey: sealed.ephemeralPublicKey, recipientPrivateKey: bob.privateKey };
    await expect(openGrant(open)).resolves.toBeDefined();
    const swaps = [
      { granterPublicKey: eve.publicKey }, // right private key, another claimed granter
      { recipientPublicKey: eve.publicKey },
      { ephemeralPublicKey: eve.publicKey },
      { recipientPrivateKey: eve.privateKey },
      { granterId: "eve" },
      { recipientId: "eve" },
      { workspaceId: "ws2" },
      { epoch: 3 },
      { record: flipped(sealed.record, 30) },
    ];
    for (const swap of swaps) await expectE2ee(openGrant({ ...open, ...swap }), "decrypt-failed", "Decryption failed");
    // Non-canonical spellings of the same keys still open.
    await expect(openGrant({ ...open, granterPublicKey: ann.publicKey.replace(/=+$/, "") })).resolves.toBeDefined();
  });

  it("checks version and the exact length", async () => {
    const { bob, grant } = await parties();
    const open = { ...grant, ephemeralPublicKey: GOLDEN_GRANT_EPHEMERAL, recipientPrivateKey: bob.privateKey };
    const record = hex(GOLDEN_GRANT);
    await expectE2ee(openGrant({ ...open, record: flipped(record, 0, 0x03) }), "unsupported-version", "Unknown grant version");
    for (const bad of [record.subarray(0, 60), new Uint8Array([...record, 0]), new Uint8Array(0)]) {
      await expectE2ee(openGrant({ ...open, record: bad }), "bad-format", "Invalid grant length");
    }
    await expectE2ee(openGrant({ ...open, record, ephemeralPublicKey: "AAAA" }), "bad-format", "Invalid public key");
    await expectE2ee(openGrant({ ...open, record, granterId: "" }), "bad-input", "Invalid granter id");
  });
});

describe("chain link", () => {
  it("vouches for the next epoch's key hash under the previous key", async () => {
    const previousKey = await fixedAesKey(0x11);
    const keyHash = await workspaceKeyHash("ws1", 2, await fixedAesKey(0x22));
    const record = await withSeed(3, () => sealChainLink({ workspaceId: "ws1", epoch: 2, previousKey, keyHash }));
    expect(toHex(record)).toBe(GOLDEN_CHAIN);
    const check = { workspaceId: "ws1", epoch: 2, previousKey, keyHash, record: hex(GOLDEN_CHAIN) };
    expect(await verifyChainLink(check)).toBe(true);
    const otherHash = await workspaceKeyHash("ws1", 2, await fixedAesKey(0x23));
    const failures = [
      { keyHash: otherHash },
      { keyHash: keyHash.subarray(1) },
      { previousKey: await fixedAesKey(0x12) },
      { epoch: 3 },
      { epoch: 1 },
      { workspaceId: "ws2" },
      { record: check.record.subarray(0, 60) },
      { record: new Uint8Array([...check.record, 0]) },
      { record: flipped(check.record, 0, 0x02) },
      { record: flipped(check.record, 40) },
    ];
    for (const change of failures) expect(await verifyChainLink({ ...check, ...change })).toBe(false);
  });

  it("starts at epoch 2", async () => {
    const key = await fixedAesKey(0x11);
    await expectE2ee(sealChainLink({ workspaceId: "ws1", epoch: 1, previousKey: key, keyHash: new Uint8Array(32) }), "bad-input", "Invalid epoch");
  });
});

describe("roster and admission", () => {
  it("sorts, canonicalises and checks entries before sealing", async () => {
    const { ann, bob } = await parties();
    const entries = normaliseRoster([
      { userId: "bob", publicKey: bob.publicKey.replace(/=+$/, "") },
      { userId: "Zed", publicKey: ann.publicKey },
      { userId: "ann", publicKey: ann.publicKey },
    ]);
    expect(entries.map((e) => e.userId)).toEqual(["Zed", "ann", "bob"]); // code-unit order
    expect(entries[2].publicKey).toBe(bob.publicKey);
    const one = { userId: "ann", publicKey: ann.publicKey };
    await expectE2ee(() => normaliseRoster([]), "bad-input", "Invalid roster size");
    await expectE2ee(() => normaliseRoster(Array.from({ length: 1001 }, (_, i) => ({ ...one, userId: `u${i}` }))), "bad-input", "Invalid roster size");
    expect(normaliseRoster(Array.from({ length: 1000 }, (_, i) => ({ ...one, userId: `u${i}` })))).toHaveLength(1000);
    await expectE2ee(() => normaliseRoster([one, { ...one }]), "bad-input", "Duplicate roster entry");
    for (const bad of [null, "ann", { userId: 1, publicKey: ann.publicKey }, { userId: "x", publicKey: "!!" }, { userId: "x" }]) {
      await expectE2ee(() => normaliseRoster([bad]), "bad-format", "Invalid roster entry");
    }
  });

  it("round-trips a roster bound to its workspace and epoch", async () => {
    const { ann, bob } = await parties();
    const key = await fixedAesKey(0x22);
    const entries = [{ userId: "bob", publicKey: bob.publicKey }, { userId: "ann", publicKey: ann.publicKey }];
    const record = await withSeed(6, () => sealRoster({ workspaceId: "ws1", epoch: 2, key, entries }));
    expect(toHex(record)).toBe(GOLDEN_ROSTER);
    const context = { workspaceId: "ws1", epoch: 2, key };
    expect(await openRoster({ ...context, record: hex(GOLDEN_ROSTER) })).toEqual([entries[1], entries[0]]);
    await expectE2ee(openRoster({ ...context, epoch: 3, record }), "decrypt-failed");
    await expectE2ee(openRoster({ ...context, workspaceId: "ws2", record }), "decrypt-failed");
    await expectE2ee(openRoster({ ...context, record: record.subarray(0, 28) }), "bad-format", "Invalid record");
    await expectE2ee(openRoster({ ...context, record: flipped(record, 0, 0x02) }), "unsupported-version", "Unknown record version");
  });

  it("refuses rosters that decrypt to something else", async () => {
    const key = await fixedAesKey(0x22);
    const context = { workspaceId: "ws1", epoch: 2, key };
    const sealText = (bytes: Uint8Array) => aesSealRecord(key, Uint8Array.of(1), bytes, buildAad("roster", ["ws1", 2]));
    const text = (s: string) => new TextEncoder().encode(s);
    const cases: [Uint8Array, string][] = [
      [Uint8Array.of(0x5b, 0xff, 0x5d), "Invalid record"], // not UTF-8
      [text("\ufeff[]"), "Invalid record"], // a byte order mark is not JSON
      [text("{}"), "Invalid roster"],
      [text(JSON.stringify(Array.from({ length: 1001 }, () => ({})))), "Invalid roster"],
      [text('[{"userId":"a"}]'), "Invalid roster entry"],
    ];
    for (const [plain, message] of cases) {
      await expectE2ee(openRoster({ ...context, record: await sealText(plain) }), "bad-format", message);
    }
  });

  it("round-trips an admission only for its own person", async () => {
    const { bob } = await parties();
    const key = await fixedAesKey(0x22);
    const context = { workspaceId: "ws1", epoch: 2, key };
    const record = await withSeed(7, () => sealAdmission({ ...context, userId: "bob", publicKey: bob.publicKey }));
    expect(toHex(record)).toBe(GOLDEN_ADMISSION);
    expect(await openAdmission({ ...context, userId: "bob", record: hex(GOLDEN_ADMISSION) })).toEqual({ userId: "bob", publicKey: bob.publicKey });
    await expectE2ee(openAdmission({ ...context, userId: "eve", record }), "decrypt-failed");
    await expectE2ee(openAdmission({ ...context, epoch: 3, userId: "bob", record }), "decrypt-failed");
    const forged = await aesSealRecord(
      key,
      Uint8Array.of(1),
      new TextEncoder().encode(JSON.stringify({ userId: "eve", publicKey: bob.publicKey })),
      buildAad("admit", ["ws1", 2, "bob"]),
    );
    await expectE2ee(openAdmission({ ...context, userId: "bob", record: forged }), "bad-format", "Admission for another person");
  });
});

describe("probe", () => {
  it("tells equal keys from different ones and never throws", async () => {
    const a = await fixedAesKey(0x22);
    const same = await fixedAesKey(0x22, false);
    expect(await sameWorkspaceKey(a, same)).toBe(true);
    expect(await sameWorkspaceKey(a, await fixedAesKey(0x23))).toBe(false);
    const notAes = (await fixedAccount(0)).privateKey;
    expect(await sameWorkspaceKey(a, notAes)).toBe(false);
  });
});
