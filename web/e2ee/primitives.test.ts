import { afterEach, describe, expect, it } from "vitest";
import { buildAad } from "@/e2ee/aad";
import { canonicalBase64, fromBase64, toBase64, toHex } from "@/e2ee/bytes";
import { checkEpoch, checkId } from "@/e2ee/checks";
import { importPrivateKey, importPublicKey } from "@/e2ee/keys";
import { aesOpen, aesOpenRecord, aesSeal, aesSealRecord, ecdhSecret, hkdfAesKey, importAesKey, pbkdf2AesKey } from "@/e2ee/primitives";
import { setRandomSource, systemRandom } from "@/e2ee/random";
import { expectE2ee, hex } from "@/e2ee/test-fixtures";

const subtle = globalThis.crypto.subtle;
const rawOf = async (key: CryptoKey): Promise<string> => toHex(new Uint8Array(await subtle.exportKey("raw", key)));

afterEach(() => setRandomSource(null));

describe("published vectors", () => {
  it("HKDF-SHA256 matches RFC 5869 cases 1 and 3 (first 32 bytes)", async () => {
    const ikm = () => new Uint8Array(22).fill(0x0b);
    const case1 = await hkdfAesKey(ikm(), hex("f0f1f2f3f4f5f6f7f8f9"), true, hex("000102030405060708090a0b0c"));
    expect(await rawOf(case1)).toBe("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    const case3 = await hkdfAesKey(ikm(), new Uint8Array(0), true);
    expect(await rawOf(case3)).toBe("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
  });

  it("HKDF wipes its input keying material", async () => {
    const ikm = new Uint8Array(22).fill(0x0b);
    await hkdfAesKey(ikm, new Uint8Array(0));
    expect(ikm.every((b) => b === 0)).toBe(true);
  });

  it.each([
    ["password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"],
    ["password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"],
    ["password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"],
    ["passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"],
  ])("PBKDF2-HMAC-SHA256 (%s, %s, %i)", async (password, salt, iterations, expected) => {
    const pw = new TextEncoder().encode(password);
    const key = await pbkdf2AesKey(pw, new TextEncoder().encode(salt), iterations, true);
    expect(await rawOf(key)).toBe(expected);
    expect(pw.every((b) => b === 0)).toBe(true);
  });

  it("AES-256-GCM with additional data matches the GCM test case 16", async () => {
    const key = await importAesKey(hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), false);
    const iv = hex("cafebabefacedbaddecaf888");
    setRandomSource({ ...systemRandom, bytes: () => Uint8Array.from(iv) });
    const plaintext = hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72" +
        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
    );
    const aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const { nonce, ct } = await aesSeal(key, plaintext, aad);
    expect(toHex(nonce)).toBe("cafebabefacedbaddecaf888");
    expect(toHex(ct)).toBe(
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa" +
        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662" +
        "76fc6ece0f4e1768cddf8853bb2d551b",
    );
    expect(toHex(await aesOpen(key, nonce, ct, aad))).toBe(toHex(plaintext));
    await expectE2ee(aesOpen(key, nonce, ct, aad.subarray(1)), "decrypt-failed", "Decryption failed");
  });

  it("P-256 ECDH matches the CAVS shared secret, through SPKI and PKCS #8 imports", async () => {
    const x = "700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287";
    const y = "db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac";
    const spkiPrefix = "3059301306072a8648ce3d020106082a8648ce3d030107034200";
    const peer = await importPublicKey(toBase64(hex(spkiPrefix + "04" + x + y)));
    const b64url = (h: string) => toBase64(hex(h)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
    const jwk = {
      kty: "EC",
      crv: "P-256",
      d: b64url("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534"),
      x: b64url("ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230"),
      y: b64url("28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141"),
    };
    const viaJwk = await subtle.importKey("jwk", jwk, { name: "ECDH", namedCurve: "P-256" }, true, ["deriveBits"]);
    const own = await importPrivateKey(new Uint8Array(await subtle.exportKey("pkcs8", viaJwk)));
    expect(own.extractable).toBe(false);
    expect(toHex(await ecdhSecret(own, peer))).toBe("46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b");
  });
});

describe("sealed records", () => {
  it("lays out header, nonce and ciphertext with its tag", async () => {
    const key = await importAesKey(hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), false);
    setRandomSource({ ...systemRandom, bytes: () => hex("cafebabefacedbaddecaf888") });
    const plaintext = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    const aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const record = await aesSealRecord(key, Uint8Array.of(7, 0, 0, 0, 1), plaintext, aad);
    expect(toHex(record)).toBe(
      "0700000001" +
        "cafebabefacedbaddecaf888" +
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa" +
        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662" +
        "76fc6ece0f4e1768cddf8853bb2d551b",
    );
    expect(toHex(await aesOpenRecord(key, record, 5, aad))).toBe(toHex(plaintext));
  });
});

describe("base64", () => {
  it("round-trips every length of tail", () => {
    for (const n of [0, 1, 2, 3, 4, 5, 31, 32, 33]) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + 13) & 0xff);
      const text = toBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString("base64"));
      expect(fromBase64(text)).toEqual(bytes);
    }
  });

  it.each([["QQ"], ["QR=="], [" QQ==\n"]])("canonical form of %j is QQ==", (text) => {
    expect(canonicalBase64(text)).toBe("QQ==");
  });

  it.each([["Q"], ["QQ="], ["QQ==="], ["Q=Q="], ["QQ-_"], ["QQé="], ["Q Q=A"]])("rejects %j", async (text) => {
    await expectE2ee(() => fromBase64(text), "bad-format", "Invalid base64");
  });
});

describe("additional data", () => {
  it("joins the labels and parts with NUL, numbers in decimal", () => {
    const aad = buildAad("grant", ["ws1", 4294967295, "é"]);
    expect(new TextDecoder().decode(aad)).toBe("norvane\0grant\0ws1\x004294967295\0é");
  });

  it("refuses a part containing NUL", async () => {
    await expectE2ee(() => buildAad("grant", ["a\0b"]), "bad-input", "AAD part contains NUL");
  });
});

describe("argument checks", () => {
  it.each([[1], [4294967295]])("accepts epoch %s", (epoch) => expect(checkEpoch(epoch)).toBe(epoch));

  it.each([[0], [-1], [1.5], [4294967296], [NaN], ["1"], [null]])("rejects epoch %j", async (epoch) => {
    await expectE2ee(() => checkEpoch(epoch), "bad-input", "Invalid epoch");
  });

  it.each([[""], ["a\0b"], [7], [undefined]])("rejects id %j naming what it is", async (id) => {
    await expectE2ee(() => checkId(id, "workspace id"), "bad-input", "Invalid workspace id");
  });
});
