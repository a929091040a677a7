import { describe, expect, it } from "vitest";
import { fromBase64 } from "@/e2ee/bytes";
import type { E2eeErrorCode } from "@/e2ee/errors";
import { checkKdfParams, derivePassphraseKey, newKdfParams } from "@/e2ee/kdf";
import { passphraseProblem, passphraseStrength, strengthLabel } from "@/e2ee/passphrase";
import { sameWorkspaceKey } from "@/e2ee/probe";
import { expectE2ee, withSeed } from "@/e2ee/test-fixtures";

const SALT = "AAECAwQFBgcICQoLDA0ODw=="; // 16 bytes
const params = (over: Record<string, unknown> = {}) => ({ alg: "PBKDF2-SHA256", iterations: 310000, salt: SALT, ...over });

describe("passphrase key parameters", () => {
  it("makes new parameters with 600000 iterations and a 16-byte salt", async () => {
    const made = await withSeed(1, async () => newKdfParams());
    expect(made).toMatchObject({ alg: "PBKDF2-SHA256", iterations: 600000 });
    expect(fromBase64(made.salt)).toHaveLength(16);
    expect(checkKdfParams(made)).toEqual(made);
  });

  it.each([310000, 10000000])("accepts %i iterations", (iterations) => {
    expect(checkKdfParams(params({ iterations, extra: 1 }))).toEqual(params({ iterations }));
  });

  const refused: [string, unknown, E2eeErrorCode, string][] = [
    ["null", null, "bad-format", "Invalid KDF parameters"],
    ["an array", [], "bad-format", "Invalid KDF parameters"],
    ["another algorithm", params({ alg: "scrypt" }), "unsupported-version", "Unknown KDF"],
    ["a text count", params({ iterations: "600000" }), "bad-format", "Invalid KDF iterations"],
    ["a fractional count", params({ iterations: 400000.5 }), "bad-format", "Invalid KDF iterations"],
    ["one iteration too few", params({ iterations: 309999 }), "kdf-too-weak", "PBKDF2 needs at least 310000 iterations"],
    ["one iteration too many", params({ iterations: 10000001 }), "bad-input", "Too many PBKDF2 iterations"],
    ["a 15-byte salt", params({ salt: "AAECAwQFBgcICQoLDA0O" }), "bad-format", "Invalid KDF salt"],
    ["a salt that is not base64", params({ salt: "not base64 at all!" }), "bad-format", "Invalid KDF salt"],
    ["a salt that is not text", params({ salt: 7 }), "bad-format", "Invalid KDF salt"],
  ];
  it.each(refused)("refuses %s", async (_, value, code, message) => {
    await expectE2ee(() => checkKdfParams(value), code, message);
    await expectE2ee(derivePassphraseKey("correct horse battery", value), code, message);
  });
});

describe("passphrase key", () => {
  it("derives a non-extractable key from the NFC form of the passphrase", async () => {
    const composed = await derivePassphraseKey("caf\u00e9 au lait, s'il vous pla\u00eet", params());
    const decomposed = await derivePassphraseKey("cafe\u0301 au lait, s'il vous plai\u0302t", params());
    expect(composed.extractable).toBe(false);
    expect(await sameWorkspaceKey(composed, decomposed)).toBe(true);
    const other = await derivePassphraseKey("caf\u00e9 au lait, s'il vous pla\u00eet", params({ salt: "AQECAwQFBgcICQoLDA0ODw==" }));
    expect(await sameWorkspaceKey(composed, other)).toBe(false);
  });

  it("refuses an empty passphrase", async () => {
    await expectE2ee(derivePassphraseKey("", params()), "bad-input", "Empty passphrase");
  });
});

describe("passphrase rule and strength", () => {
  it.each([
    ["", 0],
    ["abcdefghijk", 0],
    ["\u{1F642}".repeat(11), 0], // 22 code units but 11 characters
    ["abcdefghijkl", 1],
    ["\u{1F642}".repeat(12), 1],
    ["abcdefghijklmnop", 2], // 16 long
    ["Abcdefgh1jkl", 2], // three classes
    ["Abcdefgh1jklmn", 3], // three classes and 14 long
    ["abcdefghijklmnopqrst", 3], // 20 long
    ["aa bb cc dd e", 2], // four words
    ["Ab1 cd ef gh", 3], // four classes and four words
    ["abcdefghijklmnopqrstuvwx", 4], // 24 long
    ["Correct horse battery staple 9", 4],
  ])("%j scores %i", (text, score) => {
    expect(passphraseStrength(text)).toBe(score);
  });

  it("asks for 12 characters and labels each score", () => {
    expect(passphraseProblem("abcdefghijk")).toBe("Use at least 12 characters.");
    expect(passphraseProblem("abcdefghijkl")).toBeNull();
    expect([0, 1, 2, 3, 4].map((s) => strengthLabel(s as 0))).toEqual(["Too short", "Weak", "Fair", "Good", "Strong"]);
  });
});
