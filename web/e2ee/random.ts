// The single source of randomness of the encryption layer. Tests install a
// deterministic source to make golden bytes; the application never does.
import { asBuffer, type Bytes } from "@/e2ee/bytes";

export interface RandomSource {
  /** Fresh random bytes. */
  bytes(length: number): Uint8Array;
  /** A fresh extractable ECDH P-256 key pair (usage "deriveBits"). */
  keyPair(): Promise<CryptoKeyPair>;
}

const QUOTA = 65536; // getRandomValues limit per call

export const systemRandom: RandomSource = {
  bytes(length) {
    const out = new Uint8Array(length);
    for (let at = 0; at < length; at += QUOTA) {
      globalThis.crypto.getRandomValues(out.subarray(at, Math.min(length, at + QUOTA)));
    }
    return out;
  },
  keyPair() {
    return globalThis.crypto.subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, true, [
      "deriveBits",
    ]);
  },
};

let current: RandomSource = systemRandom;

/** Installs a source; `null` restores the system's. */
export function setRandomSource(source: RandomSource | null): void {
  current = source ?? systemRandom;
}

export function randomBytes(length: number): Bytes {
  const out = current.bytes(length);
  if (!(out instanceof Uint8Array) || out.length !== length) {
    throw new Error("Random source returned the wrong number of bytes");
  }
  return asBuffer(out);
}

export const randomKeyPair = (): Promise<CryptoKeyPair> => current.keyPair();
