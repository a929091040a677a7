// Key chain link: u8 version, nonce, ciphertext of the key hash of epoch e,
// sealed under the workspace key of epoch e - 1.
import { buildAad } from "@/e2ee/aad";
import { constantTimeEqual, type Bytes } from "@/e2ee/bytes";
import { checkEpoch, checkId } from "@/e2ee/checks";
import { KEY_HASH_BYTES, TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badInput } from "@/e2ee/errors";
import { checkKeyHash } from "@/e2ee/keys";
import { aesOpenRecord, aesSealRecord } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

const LAYOUT: Layout = {
  version: VERSION.chain,
  header: 1,
  plain: KEY_HASH_BYTES,
  versionMessage: "Unknown record version",
  sizeMessage: "Invalid record",
};

export interface ChainContext {
  workspaceId: string;
  /** The later epoch e, at least 2. */
  epoch: number;
  /** The workspace key of epoch e - 1. */
  previousKey: CryptoKey;
}

function aad(workspaceId: string, epoch: number): Bytes {
  checkId(workspaceId, "workspace id");
  if (checkEpoch(epoch) < 2) throw badInput("Invalid epoch");
  return buildAad(TYPE_LABEL.chain, [workspaceId, epoch - 1, epoch]);
}

/** Vouches for the key hash of epoch e with the key of epoch e - 1. */
export async function sealChainLink(args: ChainContext & { keyHash: Uint8Array }): Promise<Bytes> {
  const ad = aad(args.workspaceId, args.epoch);
  return aesSealRecord(args.previousKey, Uint8Array.of(VERSION.chain), checkKeyHash(args.keyHash), ad);
}

/**
 * True only when the link has the right layout, opens under the previous
 * epoch's key and holds exactly the expected key hash; false otherwise.
 */
export async function verifyChainLink(
  args: ChainContext & { record: Uint8Array; keyHash: Uint8Array },
): Promise<boolean> {
  try {
    checkLayout(args.record, LAYOUT);
    const expected = checkKeyHash(args.keyHash);
    const ad = aad(args.workspaceId, args.epoch);
    const inside = await aesOpenRecord(args.previousKey, args.record, LAYOUT.header, ad);
    return constantTimeEqual(inside, expected);
  } catch {
    return false;
  }
}
