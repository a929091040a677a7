// Wrapped account key: u8 version, nonce, ciphertext of the PKCS #8 private key.
import { buildAad } from "@/e2ee/aad";
import { wipe, type Bytes } from "@/e2ee/bytes";
import { canonicalPublicKey, checkId } from "@/e2ee/checks";
import { TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badInput } from "@/e2ee/errors";
import { exportPrivateKey, importPrivateKey } from "@/e2ee/keys";
import { aesOpenRecord, aesSealRecord } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

export type WrapMethod = "passphrase" | "recovery";

const LAYOUT: Layout = {
  version: VERSION.accountKey,
  header: 1,
  versionMessage: "Unknown wrap version",
  sizeMessage: "Wrapped key too short",
};

export interface WrapContext {
  userId: string;
  method: WrapMethod;
  /** The account's public key (base64 SPKI). */
  publicKey: string;
  /** The passphrase key or the recovery wrapping key. */
  wrappingKey: CryptoKey;
}

function aad({ userId, method, publicKey }: WrapContext): Bytes {
  checkId(userId, "user id");
  if (method !== "passphrase" && method !== "recovery") throw badInput("Invalid wrap method");
  return buildAad(TYPE_LABEL.accountKey, [userId, method, canonicalPublicKey(publicKey)]);
}

/** Wraps an extractable private key. */
export async function wrapAccountKey(args: WrapContext & { privateKey: CryptoKey }): Promise<Bytes> {
  const ad = aad(args);
  const pkcs8 = await exportPrivateKey(args.privateKey);
  try {
    return await aesSealRecord(args.wrappingKey, Uint8Array.of(VERSION.accountKey), pkcs8, ad);
  } finally {
    wipe(pkcs8);
  }
}

/** The private key inside a wrapped account key; non-extractable unless asked. */
export async function unwrapAccountKey(
  args: WrapContext & { record: Uint8Array; extractable?: boolean },
): Promise<CryptoKey> {
  checkLayout(args.record, LAYOUT);
  const ad = aad(args);
  const pkcs8 = await aesOpenRecord(args.wrappingKey, args.record, LAYOUT.header, ad);
  try {
    return await importPrivateKey(pkcs8, args.extractable ?? false);
  } finally {
    wipe(pkcs8);
  }
}
