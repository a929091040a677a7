// Recovery key: 16 random bytes shown as 26 base32 symbols plus a check
// symbol, e.g. "NVRK-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XC".
import { utf8, type Bytes } from "@/e2ee/bytes";
import { DOMAIN_LABEL, RECOVERY_KEY_BYTES, RECOVERY_PREFIX, RECOVERY_WORD } from "@/e2ee/constants";
import { E2eeError, badInput } from "@/e2ee/errors";
import { hkdfAesKey } from "@/e2ee/primitives";
import { randomBytes } from "@/e2ee/random";

const ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const CHECK_ALPHABET = ALPHABET + "*~$=U";
const SYMBOLS = 26;
const TEXT_LENGTH = SYMBOLS + 1;
const LIMIT = 1n << 128n;

const badKey = (message: string): E2eeError => new E2eeError("bad-recovery-key", message);

function checkBytes(bytes: unknown): Uint8Array {
  if (!(bytes instanceof Uint8Array) || bytes.length !== RECOVERY_KEY_BYTES) {
    throw badInput("A recovery key is 16 bytes");
  }
  return bytes;
}

function toNumber(bytes: Uint8Array): bigint {
  let n = 0n;
  for (const b of bytes) n = (n << 8n) | BigInt(b);
  return n;
}

/** Shows 16 bytes as the recovery key text. */
export function formatRecoveryKey(bytes: Uint8Array): string {
  const n = toNumber(checkBytes(bytes));
  let symbols = "";
  for (let i = 0; i < SYMBOLS; i++) symbols += ALPHABET[Number((n >> BigInt(5 * (SYMBOLS - 1 - i))) & 31n)];
  symbols += CHECK_ALPHABET[Number(n % 37n)];
  const groups = symbols.match(/.{1,5}/g)!;
  return [RECOVERY_PREFIX, ...groups].join("-");
}

/** A fresh recovery key. The caller wipes `bytes` when done. */
export function newRecoveryKey(): { bytes: Bytes; text: string } {
  const bytes = randomBytes(RECOVERY_KEY_BYTES);
  return { bytes, text: formatRecoveryKey(bytes) };
}

/** Reads the symbol, taking I and L for 1 and O for 0. */
function lookup(alphabet: string, ch: string): number {
  const c = ch === "I" || ch === "L" ? "1" : ch === "O" ? "0" : ch;
  return alphabet.indexOf(c);
}

/**
 * Reads a typed recovery key: case, blanks and hyphens don't matter and the
 * prefix may be left out. Returns its 16 bytes.
 */
export function parseRecoveryKey(text: string): Bytes {
  if (typeof text !== "string") throw badKey(`A recovery key has 27 characters after ${RECOVERY_PREFIX}`);
  let s = text.toUpperCase().replace(/[\s-]/g, "");
  if (s.length === TEXT_LENGTH + RECOVERY_PREFIX.length && s.startsWith(RECOVERY_PREFIX)) {
    s = s.slice(RECOVERY_PREFIX.length);
  }
  const chars = [...s];
  if (chars.length !== TEXT_LENGTH) throw badKey(`A recovery key has 27 characters after ${RECOVERY_PREFIX}`);
  let n = 0n;
  for (let i = 0; i < SYMBOLS; i++) {
    const v = lookup(ALPHABET, chars[i]);
    if (v < 0) throw badKey("The recovery key has a character that is not allowed");
    n = (n << 5n) | BigInt(v);
  }
  const check = lookup(CHECK_ALPHABET, chars[SYMBOLS]);
  if (check < 0) throw badKey("The recovery key has a character that is not allowed");
  if (n >= LIMIT) throw badKey("The recovery key is out of range");
  if (BigInt(check) !== n % 37n) throw badKey("The recovery key has a typo");
  const out = new Uint8Array(RECOVERY_KEY_BYTES);
  for (let i = RECOVERY_KEY_BYTES - 1; i >= 0; i--) {
    out[i] = Number(n & 0xffn);
    n >>= 8n;
  }
  return out;
}

/** The key that wraps the account key for recovery; non-extractable. */
export async function deriveRecoveryKey(bytes: Uint8Array): Promise<CryptoKey> {
  const ikm = Uint8Array.from(checkBytes(bytes)); // hkdfAesKey wipes its copy
  return hkdfAesKey(ikm, utf8(`${DOMAIN_LABEL}\0${RECOVERY_WORD}`));
}
