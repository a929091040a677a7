// Whether a page or database made under a parent is end-to-end encrypted.
import type * as Y from "yjs";
import { getNode } from "@/content/index-doc";
import { encryptNewPages } from "@/content/user-doc";

export type Inheritance = "plain" | "encrypt" | "blocked";

export const LOCKED_NOTICE =
  "This page isn't encrypted because encrypted pages are locked on this device. Unlock them, then encrypt it from the page menu.";

/** Whether a node is an encrypted page or database. */
export function isEncryptedContainer(indexDoc: Y.Doc, id: string | null): boolean {
  if (id === null) return false;
  const node = getNode(indexDoc, id);
  return !!node && node.kind !== "folder" && node.encrypted === true;
}

export function inheritance(indexDoc: Y.Doc, userDoc: Y.Doc, parentId: string | null, unlocked: boolean): Inheritance {
  const parent = parentId === null ? null : getNode(indexDoc, parentId);
  if (!isEncryptedContainer(indexDoc, parentId) && (!encryptNewPages(userDoc) || parent?.kind === "database")) {
    return "plain";
  }
  return unlocked ? "encrypt" : "blocked";
}
