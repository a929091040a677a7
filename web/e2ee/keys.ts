// Account key pairs (ECDH P-256), workspace keys (AES-GCM-256), fingerprints
// and workspace key hashes.
import { aadText } from "@/e2ee/aad";
import { asBuffer, concatBytes, constantTimeEqual, fromBase64, toBase64, toHex, utf8, wipe, type Bytes } from "@/e2ee/bytes";
import { checkEpoch, checkId } from "@/e2ee/checks";
import { KEY_HASH_BYTES, KEY_HASH_WORD, WORKSPACE_KEY_BYTES } from "@/e2ee/constants";
import { badFormat, badInput } from "@/e2ee/errors";
import { AES_GCM, importAesKey, sha256 } from "@/e2ee/primitives";
import { randomBytes, randomKeyPair } from "@/e2ee/random";

const subtle = (): SubtleCrypto => globalThis.crypto.subtle;
const ECDH_P256: EcKeyImportParams = { name: "ECDH", namedCurve: "P-256" };

export interface AccountKeyPair {
  /** Base64 of the SPKI encoding. */
  publicKey: string;
  /** Extractable, so it can be wrapped. */
  privateKey: CryptoKey;
}

/** A fresh account key pair; the private key is extractable for wrapping. */
export async function generateAccountKeyPair(): Promise<AccountKeyPair> {
  const pair = await randomKeyPair();
  return { publicKey: await exportPublicKey(pair.publicKey), privateKey: pair.privateKey };
}

export async function exportPublicKey(publicKey: CryptoKey): Promise<string> {
  return toBase64(new Uint8Array(await subtle().exportKey("spki", publicKey)));
}

/** Imports a base64 SPKI P-256 public key ("Invalid public key" otherwise). */
export async function importPublicKey(publicKey: string): Promise<CryptoKey> {
  let spki: Bytes;
  try {
    spki = fromBase64(publicKey);
  } catch {
    throw badFormat("Invalid public key");
  }
  try {
    return await subtle().importKey("spki", spki, ECDH_P256, true, []);
  } catch {
    throw badFormat("Invalid public key");
  }
}

/** Imports PKCS #8 bytes as a P-256 private key; non-extractable unless asked. */
export async function importPrivateKey(pkcs8: Uint8Array, extractable = false): Promise<CryptoKey> {
  try {
    return await subtle().importKey("pkcs8", asBuffer(pkcs8), ECDH_P256, extractable, ["deriveBits"]);
  } catch {
    throw badFormat("Invalid private key");
  }
}

/** PKCS #8 bytes of an extractable private key. The caller wipes them. */
export async function exportPrivateKey(privateKey: CryptoKey): Promise<Bytes> {
  try {
    return new Uint8Array(await subtle().exportKey("pkcs8", privateKey));
  } catch {
    throw badInput("The private key can't be exported");
  }
}

/**
 * A fresh workspace key from the random source; non-extractable unless asked
 * (a key about to be granted to others must be extractable).
 */
export async function generateWorkspaceKey(extractable = false): Promise<CryptoKey> {
  const raw = randomBytes(WORKSPACE_KEY_BYTES);
  try {
    return await importAesKey(raw, extractable);
  } finally {
    wipe(raw);
  }
}

/** Imports the 32 raw bytes of a workspace key; non-extractable unless asked. */
export async function importWorkspaceKey(raw: Uint8Array, extractable = false): Promise<CryptoKey> {
  if (!(raw instanceof Uint8Array) || raw.length !== WORKSPACE_KEY_BYTES) {
    throw badFormat("A workspace key is 32 bytes");
  }
  return importAesKey(raw, extractable);
}

/** The 32 raw bytes of an extractable workspace key. The caller wipes them. */
export async function exportWorkspaceKey(key: CryptoKey): Promise<Bytes> {
  let raw: Bytes;
  try {
    raw = new Uint8Array(await subtle().exportKey("raw", key));
  } catch {
    throw badInput("The workspace key can't be exported");
  }
  if (raw.length !== WORKSPACE_KEY_BYTES) {
    wipe(raw);
    throw badFormat("A workspace key is 32 bytes");
  }
  return raw;
}

/**
 * A non-extractable copy of an extractable workspace key or private key, the
 * only form kept on the device.
 */
export async function toNonExtractable(key: CryptoKey): Promise<CryptoKey> {
  if (!key.extractable) return key;
  if (key.algorithm.name === AES_GCM.name) {
    const raw = await exportWorkspaceKey(key);
    try {
      return await importAesKey(raw, false);
    } finally {
      wipe(raw);
    }
  }
  if (key.algorithm.name === "ECDH" && key.type === "private") {
    const pkcs8 = await exportPrivateKey(key);
    try {
      return await importPrivateKey(pkcs8, false);
    } finally {
      wipe(pkcs8);
    }
  }
  throw badInput("Unsupported key");
}

/** First 20 bytes of SHA-256 over the SPKI bytes, as 40 lower-case hex digits. */
export async function fingerprint(publicKey: string): Promise<string> {
  let spki: Bytes;
  try {
    spki = fromBase64(publicKey);
  } catch {
    throw badFormat("Invalid public key");
  }
  if (spki.length === 0) throw badFormat("Invalid public key");
  return toHex((await sha256(spki)).subarray(0, 20));
}

/** "ABCD 0123 …": the first 20 hex digits upper-cased in five groups of four. */
export function displayFingerprint(fp: string): string {
  if (typeof fp !== "string" || !/^[0-9a-fA-F]{40}$/.test(fp)) throw badFormat("Invalid fingerprint");
  return fp.slice(0, 20).toUpperCase().match(/.{4}/g)!.join(" ");
}

/**
 * SHA-256 over "<domain>\0<word>\0<workspace id>\0<epoch>\0" and the 32 raw
 * key bytes. Takes an extractable key or its raw bytes (left to the caller).
 */
export async function workspaceKeyHash(
  workspaceId: string,
  epoch: number,
  key: CryptoKey | Uint8Array,
): Promise<Bytes> {
  checkId(workspaceId, "workspace id");
  checkEpoch(epoch);
  const raw = key instanceof Uint8Array ? key : await exportWorkspaceKey(key);
  if (raw.length !== WORKSPACE_KEY_BYTES) throw badFormat("A workspace key is 32 bytes");
  const prefix = utf8(aadText(KEY_HASH_WORD, [workspaceId, epoch]) + "\0");
  // aadText puts the domain label first, so prefix = domain \0 word \0 id \0 epoch \0
  const input = concatBytes(prefix, raw);
  try {
    return await sha256(input);
  } finally {
    wipe(input);
    if (raw !== key) wipe(raw);
  }
}

export function checkKeyHash(hash: unknown): Uint8Array {
  if (!(hash instanceof Uint8Array) || hash.length !== KEY_HASH_BYTES) throw badInput("Bad key hash");
  return hash;
}

/** Compares two key hashes in constant time. */
export function keyHashesEqual(a: Uint8Array, b: Uint8Array): boolean {
  return constantTimeEqual(checkKeyHash(a), checkKeyHash(b));
}
