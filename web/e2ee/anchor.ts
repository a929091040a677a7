// Anchor: u8 version, nonce, ciphertext of u32 epoch and a key hash, under a
// key only the holder of the account's private key can derive.
import { aadText, buildAad } from "@/e2ee/aad";
import { concatBytes, readU32, u32, utf8, wipe, type Bytes } from "@/e2ee/bytes";
import { canonicalPublicKey, checkEpoch, checkId } from "@/e2ee/checks";
import { KEY_HASH_BYTES, TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badFormat } from "@/e2ee/errors";
import { checkKeyHash, importPublicKey } from "@/e2ee/keys";
import { aesOpenRecord, aesSealRecord, ecdhSecret, hkdfAesKey } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

const LAYOUT: Layout = {
  version: VERSION.anchor,
  header: 1,
  plain: 4 + KEY_HASH_BYTES,
  versionMessage: "Unknown record version",
  sizeMessage: "Invalid anchor length",
};

export interface AnchorContext {
  userId: string;
  workspaceId: string;
  /** The account's public key (base64 SPKI). */
  publicKey: string;
  /** The account's private key. */
  privateKey: CryptoKey;
}

export interface AnchorContent {
  epoch: number;
  keyHash: Bytes;
}

/** HKDF over ECDH(own private key, own public key). */
export async function deriveAnchorKey(userId: string, publicKey: string, privateKey: CryptoKey): Promise<CryptoKey> {
  const canonical = canonicalPublicKey(publicKey);
  const info = utf8(aadText(TYPE_LABEL.anchorKey, [checkId(userId, "user id"), canonical]));
  const secret = await ecdhSecret(privateKey, await importPublicKey(canonical));
  return hkdfAesKey(secret, info);
}

function aad({ userId, workspaceId, publicKey }: AnchorContext): Bytes {
  return buildAad(TYPE_LABEL.anchor, [
    checkId(userId, "user id"),
    checkId(workspaceId, "workspace id"),
    canonicalPublicKey(publicKey),
  ]);
}

export async function sealAnchor(args: AnchorContext & { epoch: number; keyHash: Uint8Array }): Promise<Bytes> {
  const ad = aad(args);
  const plain = concatBytes(u32(checkEpoch(args.epoch)), checkKeyHash(args.keyHash));
  const key = await deriveAnchorKey(args.userId, args.publicKey, args.privateKey);
  return aesSealRecord(key, Uint8Array.of(VERSION.anchor), plain, ad);
}

export async function openAnchor(args: AnchorContext & { record: Uint8Array }): Promise<AnchorContent> {
  checkLayout(args.record, LAYOUT);
  const ad = aad(args);
  const key = await deriveAnchorKey(args.userId, args.publicKey, args.privateKey);
  const plain = await aesOpenRecord(key, args.record, LAYOUT.header, ad);
  const epoch = readU32(plain, 0);
  const keyHash = plain.slice(4);
  wipe(plain);
  if (epoch === 0) throw badFormat("Invalid record");
  return { epoch, keyHash };
}
