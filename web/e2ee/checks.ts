// Argument checks shared by every record: epochs, identifiers, public keys.
import { canonicalBase64 } from "@/e2ee/bytes";
import { MAX_EPOCH } from "@/e2ee/constants";
import { badFormat, badInput, isE2eeError } from "@/e2ee/errors";

/** Epochs are whole numbers 1 to 2^32 - 1. */
export function checkEpoch(epoch: unknown): number {
  if (typeof epoch !== "number" || !Number.isInteger(epoch) || epoch < 1 || epoch > MAX_EPOCH) {
    throw badInput("Invalid epoch");
  }
  return epoch;
}

/** Ids mixed into additional data: non-empty text without NUL. */
export function checkId(value: unknown, what: string): string {
  if (typeof value !== "string" || value.length === 0 || value.includes("\0")) {
    throw badInput(`Invalid ${what}`);
  }
  return value;
}

/** The canonical (decoded and re-encoded) base64 form of a public key. */
export function canonicalPublicKey(publicKey: unknown): string {
  if (typeof publicKey !== "string") throw badFormat("Invalid public key");
  const canonical = canonicalBase64(publicKey);
  if (canonical.length === 0) throw badFormat("Invalid public key");
  return canonical;
}

/** Same as `canonicalPublicKey`, but any failure is reported as `message`. */
export function canonicalPublicKeyOr(publicKey: unknown, message: string): string {
  try {
    return canonicalPublicKey(publicKey);
  } catch (error) {
    if (isE2eeError(error)) throw badFormat(message);
    throw error;
  }
}
