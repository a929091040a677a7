import { describe, expect, it } from "vitest";
import { toHex } from "@/e2ee/bytes";
import { deriveRecoveryKey, formatRecoveryKey, newRecoveryKey, parseRecoveryKey } from "@/e2ee/recovery-key";
import { expectE2ee } from "@/e2ee/test-fixtures";

const COUNTING = Uint8Array.from({ length: 16 }, (_, i) => i * 17); // 00 11 22 … ff
const COUNTING_TEXT = "NVRK-0024H-36H2N-CSVRH-6DAQF-6DVVQ-ZW";
const CHECK_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U";

const numberBytes = (n: bigint): Uint8Array =>
  Uint8Array.from({ length: 16 }, (_, i) => Number((n >> BigInt(8 * (15 - i))) & 0xffn));

describe("recovery key text", () => {
  it.each([
    [COUNTING, COUNTING_TEXT],
    [new Uint8Array(16), "NVRK-00000-00000-00000-00000-00000-00"],
    [new Uint8Array(16).fill(0xff), "NVRK-7ZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-Z" + CHECK_ALPHABET[Number(((1n << 128n) - 1n) % 37n)]],
    [numberBytes(36n), "NVRK-00000-00000-00000-00000-00001-4U"], // 36 = 1 × 32 + 4, check symbol 36
  ])("shows %s as %s", (bytes, text) => {
    expect(formatRecoveryKey(bytes)).toBe(text);
    expect(parseRecoveryKey(text)).toEqual(bytes);
  });

  it("round-trips fresh keys", () => {
    for (let i = 0; i < 20; i++) {
      const { bytes, text } = newRecoveryKey();
      expect(text).toMatch(/^NVRK(-[0-9A-Z]{5}){5}-[0-9A-Z][0-9A-Z*~$=]$/);
      expect(parseRecoveryKey(text)).toEqual(bytes);
    }
  });

  it.each([
    ["lower case with blanks and o for zero", " nvrk 0o24h 36h2n csvrh 6daqf 6dvvq zw "],
    ["without the prefix or hyphens", "0024H36H2NCSVRH6DAQF6DVVQZW"],
    ["with extra hyphens", "NVRK--0024H-36H2N-CSVRH-6DAQF-6DVVQ-Z-W"],
  ])("reads %s", (_, text) => {
    expect(toHex(parseRecoveryKey(text))).toBe(toHex(COUNTING));
  });

  it("reads I and L as 1 and O as 0, also in the check symbol", () => {
    expect(formatRecoveryKey(numberBytes(33n))).toBe("NVRK-00000-00000-00000-00000-00001-1~");
    expect(parseRecoveryKey("nvrk ooooo 00000 OOOOO 0000o 0000i l~")).toEqual(numberBytes(33n));
    expect(formatRecoveryKey(numberBytes(1n))).toBe("NVRK-00000-00000-00000-00000-00000-11");
    expect(parseRecoveryKey("NVRK-OOOOO-OOOOO-OOOOO-OOOOO-OOOOO-LI")).toEqual(numberBytes(1n));
  });

  const offByOne = (text: string, at: number): string => {
    const ch = text[at].toUpperCase();
    const next = CHECK_ALPHABET[(CHECK_ALPHABET.indexOf(ch) + 1) % 32];
    return text.slice(0, at) + next + text.slice(at + 1);
  };

  it.each([
    ["check symbol off by one", offByOne(COUNTING_TEXT, COUNTING_TEXT.length - 1), "The recovery key has a typo"],
    ["one symbol changed", offByOne(COUNTING_TEXT, 12), "The recovery key has a typo"],
    ["two symbols swapped", COUNTING_TEXT.replace("36H2N", "63H2N"), "The recovery key has a typo"],
    ["a symbol out of the alphabet", COUNTING_TEXT.replace("CSVRH", "CSURH"), "The recovery key has a character that is not allowed"],
    ["a check symbol out of its alphabet", COUNTING_TEXT.slice(0, -1) + "#", "The recovery key has a character that is not allowed"],
    ["a value of 2^128", "NVRK-80000-00000-00000-00000-00000-0" + CHECK_ALPHABET[Number((1n << 128n) % 37n)], "The recovery key is out of range"],
    ["one symbol short", COUNTING_TEXT.slice(0, -1), "A recovery key has 27 characters after NVRK"],
    ["one symbol too many", COUNTING_TEXT + "0", "A recovery key has 27 characters after NVRK"],
    ["another prefix", COUNTING_TEXT.replace("NVRK", "ABCD"), "A recovery key has 27 characters after NVRK"],
    ["nothing", "", "A recovery key has 27 characters after NVRK"],
  ])("refuses %s", async (_, text, message) => {
    await expectE2ee(() => parseRecoveryKey(text), "bad-recovery-key", message);
  });
});

describe("recovery wrapping key", () => {
  it("needs 16 bytes and leaves the caller's bytes alone", async () => {
    const bytes = Uint8Array.from(COUNTING);
    expect((await deriveRecoveryKey(bytes)).extractable).toBe(false);
    expect(bytes).toEqual(COUNTING);
    for (const n of [0, 15, 17]) {
      await expectE2ee(deriveRecoveryKey(new Uint8Array(n)), "bad-input", "A recovery key is 16 bytes");
    }
  });
});
