// Views of sealed files in the open workspace open them with its keys; the
// decrypted views ("e:" in the URL cache) are dropped when the account locks.
import { useEffect } from "react";
import { useWorkspace } from "@/app/workspace-provider";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { openSealedFile } from "@/e2ee/sealed-files";
import { setWorkspaceOpener } from "@/store/blob-view";

/** Placed once in the shell. */
export function SealedFileViews() {
  const { workspaceId, userId } = useWorkspace();
  useEffect(() => {
    const ring = new WorkspaceKeyRing(userId, workspaceId);
    return setWorkspaceOpener((sealed) => openSealedFile(sealed, ring));
  }, [userId, workspaceId]);
  return null;
}
