// Fixed texts and numbers of the stored encryption formats. Every device that
// reads the data must use the same values: changing any of them makes
// existing records unreadable.

/** First part of the additional data of every encryption (7 ASCII characters). */
export const DOMAIN_LABEL = "norvane";

/** Second part of the additional data: one lower-case word per record type. */
export const TYPE_LABEL = {
  file: "file", // sealed file (4)
  entry: "entry", // sealed document entry (5)
  accountKey: "account", // wrapped account key (7)
  grant: "access", // workspace key grant (6)
  chain: "chain", // key chain link (5)
  anchor: "anchor", // anchor record (6)
  roster: "roster", // epoch roster (6)
  admission: "admit", // admission record (5)
  probe: "probe", // key comparison probe (5)
  anchorKey: "anchorwrap", // anchor key derivation (10)
} as const;

/** Word of the workspace key hash input (5 letters). */
export const KEY_HASH_WORD = "wskey";

/** Word of the recovery wrapping key derivation (8 letters). */
export const RECOVERY_WORD = "recovery";

/** Upper-case prefix of a recovery key's text form (4 characters). */
export const RECOVERY_PREFIX = "NVRK";

/** Version bytes of the records. */
export const VERSION = {
  file: 1,
  entry: 1,
  accountKey: 1,
  grant: 2,
  chain: 1,
  anchor: 1,
  roster: 1,
  admission: 1,
} as const;

export const NONCE_BYTES = 12;
export const TAG_BYTES = 16;
export const WORKSPACE_KEY_BYTES = 32;
export const KEY_HASH_BYTES = 32;
export const RECOVERY_KEY_BYTES = 16;
export const MAX_EPOCH = 0xffffffff;
export const MAX_ROSTER = 1000;

export const KDF_ALG = "PBKDF2-SHA256";
export const KDF_ITERATIONS = 600_000;
export const KDF_MIN_ITERATIONS = 310_000;
export const KDF_MAX_ITERATIONS = 10_000_000;
export const KDF_SALT_BYTES = 16;
