import { describe, expect, it } from "vitest";
import { fromUtf8, toHex, utf8 } from "@/e2ee/bytes";
import { openEntry, readEntryHeader, sealEntry } from "@/e2ee/entry";
import { openFileRecord, sealFileRecord, sealedFileEpoch } from "@/e2ee/sealed-file";
import { expectE2ee, fixedAesKey, flipped, hex, withSeed } from "@/e2ee/test-fixtures";

const GOLDEN_FILE = "0100000007f3c9ebfd2b30f05c70710a2e86cb95a1ac68de860a5831b520c2b0987a6d54a2d9";
const GOLDEN_ENTRY = "010100000003b1e68be0f33da1c1e5dc3be55b8e14f212a521d3a81637099ea3a8c8055a17";

describe("sealed file", () => {
  it("has a fixed layout and reads back stored bytes", async () => {
    const key = await fixedAesKey(0x11);
    const record = await withSeed(1, () => sealFileRecord(key, 7, utf8("hello")));
    expect(toHex(record)).toBe(GOLDEN_FILE);
    expect(sealedFileEpoch(hex(GOLDEN_FILE))).toBe(7);
    expect(fromUtf8(await openFileRecord(key, hex(GOLDEN_FILE)))).toBe("hello");
  });

  it("takes a fresh nonce each time", async () => {
    const key = await fixedAesKey(0x11);
    const [a, b] = await Promise.all([sealFileRecord(key, 1, utf8("x")), sealFileRecord(key, 1, utf8("x"))]);
    expect(toHex(a)).not.toBe(toHex(b));
  });

  it("opens an empty file of exactly 33 bytes; 32 are too short", async () => {
    const key = await fixedAesKey(0x11);
    const record = await sealFileRecord(key, 1, new Uint8Array(0));
    expect(record.length).toBe(33);
    expect((await openFileRecord(key, record)).length).toBe(0);
    await expectE2ee(openFileRecord(key, record.subarray(0, 32)), "bad-format", "Sealed file too short");
    await expectE2ee(() => sealedFileEpoch(new Uint8Array(0)), "bad-format", "Sealed file too short");
  });

  it("refuses altered headers, bytes and keys", async () => {
    const key = await fixedAesKey(0x11);
    const record = hex(GOLDEN_FILE);
    await expectE2ee(openFileRecord(key, flipped(record, 0, 0x03)), "unsupported-version", "Unknown file envelope version");
    for (const at of [1, 2, 3, 4, 5, 16, record.length - 1]) {
      await expectE2ee(openFileRecord(key, flipped(record, at)), "decrypt-failed", "Decryption failed");
    }
    const zeroEpoch = Uint8Array.from(record);
    zeroEpoch[4] = 0;
    await expectE2ee(() => sealedFileEpoch(zeroEpoch), "bad-format", "Invalid file epoch");
    await expectE2ee(openFileRecord(await fixedAesKey(0x12), record), "decrypt-failed");
    await expectE2ee(sealFileRecord(key, 0, utf8("x")), "bad-input", "Invalid epoch");
  });
});

describe("document entry", () => {
  const context = { docKind: "epage", docId: "doc1" } as const;

  it("has a fixed layout and reads back stored bytes", async () => {
    const key = await fixedAesKey(0x11);
    const record = await withSeed(2, () =>
      sealEntry({ key, epoch: 3, kind: "snapshot", ...context, plaintext: Uint8Array.of(1, 2, 3) }),
    );
    expect(toHex(record)).toBe(GOLDEN_ENTRY);
    expect(readEntryHeader(record)).toEqual({ kind: "snapshot", epoch: 3 });
    const opened = await openEntry({ key, ...context, record: hex(GOLDEN_ENTRY) });
    expect(opened).toEqual({ kind: "snapshot", epoch: 3, plaintext: Uint8Array.of(1, 2, 3) });
  });

  it("round-trips a delta of a database with an empty update at the 34-byte minimum", async () => {
    const key = await fixedAesKey(0x11);
    const record = await sealEntry({ key, epoch: 4294967295, kind: "delta", docKind: "edb", docId: "d", plaintext: new Uint8Array(0) });
    expect(record.length).toBe(34);
    expect(await openEntry({ key, docKind: "edb", docId: "d", record })).toMatchObject({ kind: "delta", epoch: 4294967295 });
    await expectE2ee(openEntry({ key, docKind: "edb", docId: "d", record: record.subarray(0, 33) }), "bad-format", "Entry too short");
  });

  it("binds every header byte and the document into the additional data", async () => {
    const key = await fixedAesKey(0x11);
    const record = hex(GOLDEN_ENTRY);
    await expectE2ee(openEntry({ key, ...context, record: flipped(record, 0, 0x02) }), "unsupported-version", "Unknown entry version");
    for (const at of [1, 2, 3, 4, 5]) {
      await expectE2ee(openEntry({ key, ...context, record: flipped(record, at) }), "decrypt-failed");
    }
    await expectE2ee(openEntry({ key, docKind: "edb", docId: "doc1", record }), "decrypt-failed");
    await expectE2ee(openEntry({ key, docKind: "epage", docId: "doc2", record }), "decrypt-failed");
  });

  it("reports malformed headers before decrypting", async () => {
    const record = hex(GOLDEN_ENTRY);
    const kind2 = Uint8Array.from(record);
    kind2[1] = 2;
    await expectE2ee(() => readEntryHeader(kind2), "bad-format", "Unknown entry kind");
    const epoch0 = Uint8Array.from(record);
    epoch0[5] = 0;
    await expectE2ee(() => readEntryHeader(epoch0), "bad-format", "Invalid entry epoch");
  });

  it("refuses bad arguments", async () => {
    const key = await fixedAesKey(0x11);
    const base = { key, epoch: 1, kind: "delta" as const, plaintext: new Uint8Array(0) };
    await expectE2ee(sealEntry({ ...base, docKind: "page" as "epage", docId: "x" }), "bad-input", "Invalid document kind");
    await expectE2ee(sealEntry({ ...base, docKind: "epage", docId: "" }), "bad-input", "Invalid document id");
    await expectE2ee(sealEntry({ ...base, docKind: "epage", docId: "a\0b" }), "bad-input", "Invalid document id");
  });
});
