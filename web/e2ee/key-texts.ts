// Texts of the key screens that depend on counts and names.
import type * as Y from "yjs";
import { listNodes } from "@/content/index-doc";

export const WAITING_FOR_ACCESS = "Waiting for access. An owner or admin needs to approve you in Members.";

export const encryptedPagesLabel = (n: number): string => (n === 1 ? "1 encrypted page" : `${n} encrypted pages`);

/** The encrypted pages and databases of a workspace's tree. */
export function countEncrypted(indexDoc: Y.Doc): number {
  return listNodes(indexDoc).filter((n) => n.encrypted && n.kind !== "folder").length;
}

/** What resetting does to the open workspace's encrypted pages. */
export function resetExplanation(n: number, workspace: string, otherKeyholder: boolean): string {
  if (n === 0) return "You get a new key and passphrase. In each workspace, a member who has the keys must approve you again.";
  if (otherKeyholder)
    return `${encryptedPagesLabel(n)} in ${workspace} ${n === 1 ? "stays" : "stay"} locked for you until a member who has the keys approves you again.`;
  return `Nobody else has the keys to ${workspace}: its ${encryptedPagesLabel(n)} will be unreadable for everyone, for good.`;
}

/** The shell banner's text for the members waiting (names in order; null for a member without one). */
export function waitingBannerText(names: readonly (string | null)[]): string | null {
  if (names.length === 0) return null;
  const first = names[0] || "Someone";
  if (names.length === 1) return `${first} is waiting for access to encrypted pages.`;
  return `${first} and ${names.length - 1} more are waiting for access to encrypted pages.`;
}

/** Removing or letting go the only keyholder while encrypted pages exist. */
export function lastKeyholderWarning(n: number): string {
  return `${encryptedPagesLabel(n)} will become unreadable for everyone. Approve someone in Members first so they keep the keys.`;
}
