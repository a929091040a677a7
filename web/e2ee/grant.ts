// Workspace key grant: u8 version 2, nonce, ciphertext of the 32-byte key,
// under a key derived from two ECDH secrets (ephemeral and granter, each with
// the recipient) and the grant's additional data.
import { buildAad } from "@/e2ee/aad";
import { concatBytes, wipe, type Bytes } from "@/e2ee/bytes";
import { canonicalPublicKey, checkEpoch, checkId } from "@/e2ee/checks";
import { badFormat } from "@/e2ee/errors";
import { TYPE_LABEL, VERSION, WORKSPACE_KEY_BYTES } from "@/e2ee/constants";
import { exportWorkspaceKey, exportPublicKey, importPublicKey, importWorkspaceKey } from "@/e2ee/keys";
import { aesOpenRecord, aesSealRecord, ecdhSecret, hkdfAesKey } from "@/e2ee/primitives";
import { randomKeyPair } from "@/e2ee/random";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

const LAYOUT: Layout = {
  version: VERSION.grant,
  header: 1,
  plain: WORKSPACE_KEY_BYTES,
  versionMessage: "Unknown grant version",
  sizeMessage: "Invalid grant length",
};

export interface GrantParties {
  workspaceId: string;
  epoch: number;
  recipientId: string;
  /** Base64 SPKI of the recipient's account key. */
  recipientPublicKey: string;
  granterId: string;
  /** Base64 SPKI of the granter's account key. */
  granterPublicKey: string;
}

export interface SealedGrant {
  record: Bytes;
  /** Base64 SPKI of the grant's ephemeral key; travels next to the record. */
  ephemeralPublicKey: string;
}

function grantAad(p: GrantParties, ephemeralPublicKey: string): Bytes {
  return buildAad(TYPE_LABEL.grant, [
    checkId(p.workspaceId, "workspace id"),
    checkEpoch(p.epoch),
    checkId(p.recipientId, "recipient id"),
    canonicalPublicKey(p.recipientPublicKey),
    checkId(p.granterId, "granter id"),
    canonicalPublicKey(p.granterPublicKey),
    canonicalPublicKey(ephemeralPublicKey),
  ]);
}

/**
 * HKDF over ECDH(a1, b1) || ECDH(a2, b2) with the whole additional data as
 * info. Both shared secrets are wiped whatever happens.
 */
async function grantKey(
  first: [CryptoKey, CryptoKey],
  second: [CryptoKey, CryptoKey],
  ad: Bytes,
): Promise<CryptoKey> {
  let s1: Bytes | undefined;
  let s2: Bytes | undefined;
  try {
    s1 = await ecdhSecret(...first);
    s2 = await ecdhSecret(...second);
    return await hkdfAesKey(concatBytes(s1, s2), ad); // wipes its input
  } finally {
    wipe(s1, s2);
  }
}

/** Grants `workspaceKey` (extractable, or its raw bytes) from the granter to the recipient. */
export async function sealGrant(
  args: GrantParties & { workspaceKey: CryptoKey | Uint8Array; granterPrivateKey: CryptoKey },
): Promise<SealedGrant> {
  const ephemeral = await randomKeyPair();
  const ephemeralPublicKey = await exportPublicKey(ephemeral.publicKey);
  const ad = grantAad(args, ephemeralPublicKey);
  const recipient = await importPublicKey(args.recipientPublicKey);
  const key = await grantKey([ephemeral.privateKey, recipient], [args.granterPrivateKey, recipient], ad);
  const raw =
    args.workspaceKey instanceof Uint8Array ? args.workspaceKey : await exportWorkspaceKey(args.workspaceKey);
  try {
    if (raw.length !== WORKSPACE_KEY_BYTES) throw badFormat("A workspace key is 32 bytes");
    const record = await aesSealRecord(key, Uint8Array.of(VERSION.grant), raw, ad);
    return { record, ephemeralPublicKey };
  } finally {
    if (raw !== args.workspaceKey) wipe(raw);
  }
}

/** The workspace key inside a grant; non-extractable unless asked. */
export async function openGrant(
  args: GrantParties & {
    record: Uint8Array;
    ephemeralPublicKey: string;
    recipientPrivateKey: CryptoKey;
    extractable?: boolean;
  },
): Promise<CryptoKey> {
  checkLayout(args.record, LAYOUT);
  const ad = grantAad(args, args.ephemeralPublicKey);
  const [ephemeral, granter] = await Promise.all([
    importPublicKey(args.ephemeralPublicKey),
    importPublicKey(args.granterPublicKey),
  ]);
  const key = await grantKey([args.recipientPrivateKey, ephemeral], [args.recipientPrivateKey, granter], ad);
  const raw = await aesOpenRecord(key, args.record, LAYOUT.header, ad);
  try {
    return await importWorkspaceKey(raw, args.extractable ?? false);
  } finally {
    wipe(raw);
  }
}
