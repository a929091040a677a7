// Creating a page from the shell's buttons.
import type * as Y from "yjs";
import { createNode, inboxTarget } from "@/content/index-doc";
import { runEdit, showEditError } from "@/app/shell/read-only";
import type { WorkspaceAccess } from "@/app/workspace-access";

/**
 * Creates an empty page under `parentId`, or in the inbox folder (else at the
 * root) without one. Returns its id, or null when refused or failed (the
 * notice is shown).
 */
export function createPage(
  indexDoc: Y.Doc,
  access: Pick<WorkspaceAccess, "readOnly">,
  userId: string,
  parentId?: string | null,
): string | null {
  try {
    const node = runEdit(access, () =>
      createNode(indexDoc, { kind: "page", parentId: parentId === undefined ? inboxTarget(indexDoc) : parentId, userId }),
    );
    return node?.id ?? null;
  } catch (err) {
    showEditError(err);
    return null;
  }
}
