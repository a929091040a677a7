// Encryption primitives and record formats.
export { E2eeError, isE2eeError, type E2eeErrorCode } from "@/e2ee/errors";
export * as E2EE_FORMAT from "@/e2ee/constants";
export { RECOVERY_PREFIX } from "@/e2ee/constants";
export {
  toBase64,
  fromBase64,
  canonicalBase64,
  constantTimeEqual,
  toHex,
  wipe,
} from "@/e2ee/bytes";
export { setRandomSource, systemRandom, type RandomSource } from "@/e2ee/random";
export { checkEpoch, checkId, canonicalPublicKey } from "@/e2ee/checks";
export { buildAad, aadText, type AadPart } from "@/e2ee/aad";
export {
  generateAccountKeyPair,
  exportPublicKey,
  importPublicKey,
  importPrivateKey,
  exportPrivateKey,
  generateWorkspaceKey,
  importWorkspaceKey,
  exportWorkspaceKey,
  toNonExtractable,
  fingerprint,
  displayFingerprint,
  workspaceKeyHash,
  keyHashesEqual,
  type AccountKeyPair,
} from "@/e2ee/keys";
export { sealFileRecord, openFileRecord, sealedFileEpoch } from "@/e2ee/sealed-file";
export {
  sealEntry,
  openEntry,
  readEntryHeader,
  type EntryKind,
  type EntryHeader,
  type SealedDocKind,
} from "@/e2ee/entry";
export { wrapAccountKey, unwrapAccountKey, type WrapMethod } from "@/e2ee/wrapped-key";
export { sealGrant, openGrant, type GrantParties, type SealedGrant } from "@/e2ee/grant";
export { sealChainLink, verifyChainLink } from "@/e2ee/chain";
export { sealAnchor, openAnchor, type AnchorContent } from "@/e2ee/anchor";
export {
  sealRoster,
  openRoster,
  sealAdmission,
  openAdmission,
  normaliseRoster,
  type RosterEntry,
} from "@/e2ee/roster";
export { sameWorkspaceKey } from "@/e2ee/probe";
export { newKdfParams, checkKdfParams, derivePassphraseKey, type KdfParams } from "@/e2ee/kdf";
export {
  PASSPHRASE_MIN_LENGTH,
  PASSPHRASE_TOO_SHORT,
  STRENGTH_LABELS,
  passphraseProblem,
  passphraseStrength,
  strengthLabel,
  type Strength,
} from "@/e2ee/passphrase";
export { newRecoveryKey, formatRecoveryKey, parseRecoveryKey, deriveRecoveryKey } from "@/e2ee/recovery-key";
