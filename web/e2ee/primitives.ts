// Thin wrappers over Web Crypto: AES-GCM-256, HKDF-SHA256, ECDH P-256 and
// SHA-256, each turning engine failures into `E2eeError`.
import { asBuffer, release, wipe, type Bytes } from "@/e2ee/bytes";
import { NONCE_BYTES, TAG_BYTES } from "@/e2ee/constants";
import { badInput, decryptFailed } from "@/e2ee/errors";
import { randomBytes } from "@/e2ee/random";

const subtle = (): SubtleCrypto => globalThis.crypto.subtle;

export const AES_GCM: AesKeyGenParams = { name: "AES-GCM", length: 256 };
const AES_USAGES: KeyUsage[] = ["encrypt", "decrypt"];

/** Starts encrypting under `nonce`; resolves the ciphertext with its tag. */
async function encryptUnder(key: CryptoKey, nonce: Uint8Array, plaintext: Uint8Array, aad: Bytes): Promise<ArrayBuffer> {
  try {
    return await subtle().encrypt(
      { name: "AES-GCM", iv: asBuffer(nonce), additionalData: aad, tagLength: TAG_BYTES * 8 },
      key,
      asBuffer(plaintext),
    );
  } catch {
    throw badInput("Invalid key");
  }
}

/** Encrypts under a fresh random nonce; returns nonce and ciphertext with tag. */
export async function aesSeal(
  key: CryptoKey,
  plaintext: Uint8Array,
  aad: Bytes,
): Promise<{ nonce: Bytes; ct: Bytes }> {
  const nonce = randomBytes(NONCE_BYTES);
  return { nonce, ct: new Uint8Array(await encryptUnder(key, nonce, plaintext, aad)) };
}

/**
 * Seals and lays out `header || nonce || ct`. The engine encrypts on a thread
 * of its own: the record is allocated (and its pages touched) meanwhile, so
 * what is left once the ciphertext arrives is one copy into it. The engine's
 * buffer is given back at once rather than at the next collection, which a
 * large record otherwise pays for in collections.
 */
export async function aesSealRecord(
  key: CryptoKey,
  header: Uint8Array,
  plaintext: Uint8Array,
  aad: Bytes,
): Promise<Bytes> {
  const nonce = randomBytes(NONCE_BYTES);
  const sealing = encryptUnder(key, nonce, plaintext, aad);
  const at = header.length + NONCE_BYTES;
  const out = new Uint8Array(at + plaintext.length + TAG_BYTES);
  for (let i = at; i < out.length; i += 4096) out[i] = 0;
  const ct = await sealing;
  if (ct.byteLength !== plaintext.length + TAG_BYTES) throw badInput("Invalid key");
  out.set(new Uint8Array(ct), at);
  release(ct);
  out.set(header, 0);
  out.set(nonce, header.length);
  return out;
}

/** Decrypts; every failure is "decrypt-failed" and nothing more. */
export async function aesOpen(key: CryptoKey, nonce: Uint8Array, ct: Uint8Array, aad: Bytes): Promise<Bytes> {
  try {
    const plain = await subtle().decrypt(
      { name: "AES-GCM", iv: asBuffer(nonce), additionalData: aad, tagLength: TAG_BYTES * 8 },
      key,
      asBuffer(ct),
    );
    return new Uint8Array(plain);
  } catch {
    throw decryptFailed();
  }
}

/** Opens `header(headerLength) || nonce || ct`. */
export async function aesOpenRecord(key: CryptoKey, record: Uint8Array, headerLength: number, aad: Bytes): Promise<Bytes> {
  const nonce = record.subarray(headerLength, headerLength + NONCE_BYTES);
  const ct = record.subarray(headerLength + NONCE_BYTES);
  return aesOpen(key, nonce, ct, aad);
}

/** Imports 32 raw bytes as an AES-GCM-256 key. The caller wipes `raw`. */
export async function importAesKey(raw: Uint8Array, extractable: boolean): Promise<CryptoKey> {
  return subtle().importKey("raw", asBuffer(raw), AES_GCM, extractable, AES_USAGES);
}

/**
 * HKDF-SHA256 of `ikm` into an AES-GCM-256 key. `ikm` is wiped once imported.
 */
export async function hkdfAesKey(
  ikm: Uint8Array,
  info: Uint8Array,
  extractable = false,
  salt: Uint8Array = new Uint8Array(0),
): Promise<CryptoKey> {
  try {
    const base = await subtle().importKey("raw", asBuffer(ikm), "HKDF", false, ["deriveKey"]);
    return await subtle().deriveKey(
      { name: "HKDF", hash: "SHA-256", salt: asBuffer(salt), info: asBuffer(info) },
      base,
      AES_GCM,
      extractable,
      AES_USAGES,
    );
  } finally {
    wipe(ikm);
  }
}

/** PBKDF2-SHA256 of `password` into an AES-GCM-256 key. `password` is wiped once imported. */
export async function pbkdf2AesKey(
  password: Uint8Array,
  salt: Uint8Array,
  iterations: number,
  extractable = false,
): Promise<CryptoKey> {
  try {
    const base = await subtle().importKey("raw", asBuffer(password), "PBKDF2", false, ["deriveKey"]);
    return await subtle().deriveKey(
      { name: "PBKDF2", hash: "SHA-256", salt: asBuffer(salt), iterations },
      base,
      AES_GCM,
      extractable,
      AES_USAGES,
    );
  } finally {
    wipe(password);
  }
}

/** The 32-byte ECDH P-256 shared secret. The caller wipes the result. */
export async function ecdhSecret(privateKey: CryptoKey, publicKey: CryptoKey): Promise<Bytes> {
  try {
    const bits = await subtle().deriveBits({ name: "ECDH", public: publicKey }, privateKey, 256);
    return new Uint8Array(bits);
  } catch {
    throw badInput("Invalid key for key agreement");
  }
}

export async function sha256(data: Uint8Array): Promise<Bytes> {
  return new Uint8Array(await subtle().digest("SHA-256", asBuffer(data)));
}
