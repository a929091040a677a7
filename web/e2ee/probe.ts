// Are two workspace keys the same? Encrypt random bytes with one, open with the other.
import { buildAad } from "@/e2ee/aad";
import { constantTimeEqual } from "@/e2ee/bytes";
import { TYPE_LABEL } from "@/e2ee/constants";
import { aesOpen, aesSeal } from "@/e2ee/primitives";
import { randomBytes } from "@/e2ee/random";

export async function sameWorkspaceKey(a: CryptoKey, b: CryptoKey): Promise<boolean> {
  try {
    const probe = randomBytes(16);
    const ad = buildAad(TYPE_LABEL.probe);
    const { nonce, ct } = await aesSeal(a, probe, ad);
    return constantTimeEqual(await aesOpen(b, nonce, ct, ad), probe);
  } catch {
    return false;
  }
}
