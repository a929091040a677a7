// Shared helpers for the encryption tests: a deterministic random source and
// fixed key pairs, so records come out byte for byte the same on every run.
import { expect } from "vitest";
import { E2eeError, type E2eeErrorCode } from "@/e2ee/errors";
import { fromHex, toBase64, type Bytes } from "@/e2ee/bytes";
import { setRandomSource, type RandomSource } from "@/e2ee/random";

const subtle = globalThis.crypto.subtle;

/** Fixed P-256 key pairs (JWK d, x, y). */
export const FIXED_PAIRS = [
  {
    d: "s0_sI-hp8RJlIkYOzMG_YYmLpcu8IIQECUYkAP3P9bI",
    x: "a_kAoyvuJ_8iAqxVRswJ20xtvMgo9_WoEIUzdAY13SY",
    y: "Vn17j614ZzadHSC-JVbDp9TzfzZmEUyzc2PDvHlN9D8",
  },
  {
    d: "ugrha8xQrl_GXFjeOXWdOjD84WctiiDWk988_g9hyAk",
    x: "3pARjg5e2g2Xj38AqtZaBEiDUPYKz_fVAxX9ow_baPE",
    y: "Qydr1PvumN7tXc71u_HUUAuMyUyjv8xG-tkBIGs3IN8",
  },
  {
    d: "MIzM8lc6szG8isXM1KW3kq3HxECuaK6hRSUB2aICELI",
    x: "CKuI59SDxIcaxy_9AnBy0TtgIwkwkqMEO7mTvtCW8rg",
    y: "SbqpxYyPYG3TfEyTISyT1ybMNHo-cv5k-hSMmOXYGgk",
  },
  {
    d: "bQ8iWJgGiFh8rii_PpN9FGU6sHB0gDfQdOQObF0_qjw",
    x: "f7nZWN_7CvGhw-5OFS2XB6SCuiI6ckiR79jBA32whVc",
    y: "yNR5yn3J13DPzU6Hwsol2q_G11pEYhfPmh4dBgo7zU4",
  },
] as const;

export interface FixedAccount {
  privateKey: CryptoKey;
  /** Base64 SPKI. */
  publicKey: string;
  pair: CryptoKeyPair;
}

/** One of the fixed pairs as extractable CryptoKeys plus its base64 SPKI. */
export async function fixedAccount(index: number): Promise<FixedAccount> {
  const { d, x, y } = FIXED_PAIRS[index];
  const alg = { name: "ECDH", namedCurve: "P-256" };
  const privateKey = await subtle.importKey("jwk", { kty: "EC", crv: "P-256", d, x, y }, alg, true, ["deriveBits"]);
  const publicKey = await subtle.importKey("jwk", { kty: "EC", crv: "P-256", x, y }, alg, true, []);
  const spki = new Uint8Array(await subtle.exportKey("spki", publicKey));
  return { privateKey, publicKey: toBase64(spki), pair: { privateKey, publicKey } };
}

/**
 * A seeded random source (mulberry32 bytes) whose key pairs come from the
 * fixed list, in order from `firstPair`.
 */
export function seededRandom(seed: number, firstPair = 3): RandomSource {
  let state = seed >>> 0;
  let nextPair = firstPair;
  const next = (): number => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
  return {
    bytes(length) {
      const out = new Uint8Array(length);
      for (let i = 0; i < length; i++) out[i] = next() & 0xff;
      return out;
    },
    async keyPair() {
      return (await fixedAccount(nextPair++ % FIXED_PAIRS.length)).pair;
    },
  };
}

/** Installs a seeded source for the duration of `run`. */
export async function withSeed<T>(seed: number, run: () => Promise<T>): Promise<T> {
  setRandomSource(seededRandom(seed));
  try {
    return await run();
  } finally {
    setRandomSource(null);
  }
}

/** A fixed AES-GCM-256 key made of `fill` repeated. */
export function fixedAesKey(fill: number, extractable = true): Promise<CryptoKey> {
  return subtle.importKey("raw", new Uint8Array(32).fill(fill), { name: "AES-GCM" }, extractable, [
    "encrypt",
    "decrypt",
  ]);
}

export const hex = (text: string): Bytes => fromHex(text.replace(/\s+/g, ""));

/** Asserts that `run` fails with an `E2eeError` of that code (and message). */
export async function expectE2ee(
  run: Promise<unknown> | (() => unknown),
  code: E2eeErrorCode,
  message?: string,
): Promise<void> {
  let caught: unknown;
  try {
    await (typeof run === "function" ? run() : run);
  } catch (error) {
    caught = error;
  }
  expect(caught, "expected an E2eeError").toBeInstanceOf(E2eeError);
  const e = caught as E2eeError;
  expect({ code: e.code, message: e.message }).toEqual({ code, message: message ?? e.message });
  expect(e.name).toBe("E2eeError");
}

/** Copy of `bytes` with byte `at` changed. */
export function flipped(bytes: Uint8Array, at: number, mask = 0x01): Uint8Array {
  const out = Uint8Array.from(bytes);
  out[at] ^= mask;
  return out;
}
