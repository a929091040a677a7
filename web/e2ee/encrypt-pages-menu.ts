// The node menu's encryption entry: its label by state, and why it is
// disabled when it is.
import type * as Y from "yjs";
import { isDatabaseRow, type IndexNode } from "@/content/index-doc";
import type { AccountState } from "@/e2ee/account-keys";
import type { Direction } from "@/e2ee/encrypt-pages-targets";

export interface EncryptMenuState {
  /** Encryption is offered for this workspace. */
  offered: boolean;
  readOnly: boolean;
  account: AccountState;
  online: boolean;
  /** Ids the server lists as being decrypted. */
  unsealing: readonly string[];
}

export interface EncryptMenuItem {
  label: string;
  direction: Direction;
  /** Why it cannot run now. */
  disabled?: string;
  /** Whether the Encryption settings are offered beside a disabled entry. */
  offerSettings?: boolean;
}

export const MENU_REASONS = {
  rowsEncrypt: "Rows are encrypted with their database.",
  rowsDecrypt: "Rows are decrypted with their database.",
  readOnly: "Only members can change encryption.",
  notSetUp: "Set up encryption in Settings first.",
  offline: "Go online to change encryption.",
  locked: "Unlock encrypted pages first.",
} as const;

export function encryptMenuItem(node: IndexNode, indexDoc: Y.Doc, s: EncryptMenuState): EncryptMenuItem | null {
  if (!s.offered || node.kind === "folder") return null;
  const direction: Direction = node.encrypted ? "decrypt" : "encrypt";
  const what = node.kind === "database" ? "database" : "page";
  const label =
    direction === "decrypt" && s.unsealing.includes(node.id)
      ? "Finish decrypting…"
      : `${direction === "encrypt" ? "Encrypt" : "Decrypt"} ${what}…`;
  const item = { label, direction };
  if (isDatabaseRow(indexDoc, node.id)) return { ...item, disabled: direction === "encrypt" ? MENU_REASONS.rowsEncrypt : MENU_REASONS.rowsDecrypt };
  if (s.readOnly) return { ...item, disabled: MENU_REASONS.readOnly };
  if (s.account === "not-set-up") return { ...item, disabled: MENU_REASONS.notSetUp, offerSettings: true };
  if (s.account === "unlocked" && !s.online) return { ...item, disabled: MENU_REASONS.offline, offerSettings: true };
  if (s.account !== "unlocked") return { ...item, disabled: MENU_REASONS.locked, offerSettings: true };
  return item;
}
