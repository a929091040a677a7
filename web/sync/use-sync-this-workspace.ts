// "Sync this workspace": whether the open local workspace can go to a server,
// and the step that starts it (the upload dialog, the sign-in with the upload
// remembered, or the set-up-sync dialog when no server is chosen yet).
import { useCallback } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useWorkspace } from "@/app/workspace-provider";
import { useSession } from "@/accounts/session";
import { serverOrigin } from "@/accounts/server";
import { readSettings } from "@/content/index-doc";
import { isAppPlatform } from "@/platform/use-session";
import { rememberPendingUpload } from "@/sync/pending-upload";
import { openSetUpSyncDialog, openUploadDialog } from "@/sync/upload-workspace-dialogs";

export interface SyncThisWorkspace {
  canSync: boolean;
  syncThis(): void;
}

export function syncAvailable(inputs: { local: boolean; hasUsers: boolean; serverChosen: boolean; platform: boolean }): boolean {
  return inputs.local && (inputs.hasUsers || (!inputs.serverChosen && inputs.platform));
}

export function useSyncThisWorkspace(): SyncThisWorkspace {
  const { info: record, indexDoc } = useWorkspace();
  const { info, session } = useSession();
  const navigate = useNavigate();
  const hasUsers = info.data?.hasUsers === true;
  const canSync = syncAvailable({ local: !record.server, hasUsers, serverChosen: serverOrigin() !== "", platform: isAppPlatform() });
  const signedIn = session !== null;
  const syncThis = useCallback(() => {
    const workspace = { id: record.id, name: readSettings(indexDoc).name || record.name };
    if (!hasUsers) openSetUpSyncDialog(workspace);
    else if (signedIn) openUploadDialog(workspace);
    else {
      rememberPendingUpload(workspace.id);
      void navigate({ to: "/sign-in" });
    }
  }, [hasUsers, indexDoc, navigate, record.id, record.name, signedIn]);
  return { canSync, syncThis };
}
