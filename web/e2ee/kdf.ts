// Passphrase key: PBKDF2-SHA256 parameters, their accepted bounds, derivation.
import { fromBase64, toBase64, utf8 } from "@/e2ee/bytes";
import {
  KDF_ALG,
  KDF_ITERATIONS,
  KDF_MAX_ITERATIONS,
  KDF_MIN_ITERATIONS,
  KDF_SALT_BYTES,
} from "@/e2ee/constants";
import { E2eeError, badFormat, badInput, unsupported } from "@/e2ee/errors";
import { pbkdf2AesKey } from "@/e2ee/primitives";
import { randomBytes } from "@/e2ee/random";

export interface KdfParams {
  alg: typeof KDF_ALG;
  iterations: number;
  /** Base64 of at least 16 bytes. */
  salt: string;
}

export function newKdfParams(): KdfParams {
  return { alg: KDF_ALG, iterations: KDF_ITERATIONS, salt: toBase64(randomBytes(KDF_SALT_BYTES)) };
}

/** Checks stored or received parameters and returns them in their plain form. */
export function checkKdfParams(value: unknown): KdfParams {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw badFormat("Invalid KDF parameters");
  }
  const { alg, iterations, salt } = value as Record<string, unknown>;
  if (alg !== KDF_ALG) throw unsupported("Unknown KDF");
  if (typeof iterations !== "number" || !Number.isInteger(iterations)) throw badFormat("Invalid KDF iterations");
  if (iterations < KDF_MIN_ITERATIONS) {
    throw new E2eeError("kdf-too-weak", `PBKDF2 needs at least ${KDF_MIN_ITERATIONS} iterations`);
  }
  if (iterations > KDF_MAX_ITERATIONS) throw badInput("Too many PBKDF2 iterations");
  if (typeof salt !== "string" || saltLength(salt) < KDF_SALT_BYTES) throw badFormat("Invalid KDF salt");
  return { alg: KDF_ALG, iterations, salt };
}

function saltLength(salt: string): number {
  try {
    return fromBase64(salt).length;
  } catch {
    return 0;
  }
}

/** The passphrase key for checked parameters: non-extractable AES-GCM-256. */
export async function derivePassphraseKey(passphrase: string, params: unknown): Promise<CryptoKey> {
  const { iterations, salt } = checkKdfParams(params);
  if (typeof passphrase !== "string" || passphrase.length === 0) throw badInput("Empty passphrase");
  // pbkdf2AesKey wipes the encoded passphrase once imported.
  return pbkdf2AesKey(utf8(passphrase.normalize("NFC")), fromBase64(salt), iterations);
}
