// The upload dialog (one local workspace to the signed-in account's server,
// or as a copy when the server already has its id), the set-up-sync dialog
// (connect a server first), and the host that shows them and offers an
// upload the user asked for before signing in.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { useObservable } from "@/app/kit/observable";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { reopenWorkspace } from "@/app/workspace-reopen";
import { useSession } from "@/accounts/session";
import { jsonBody, serverFetch } from "@/accounts/server";
import { fetchServerWorkspaces } from "@/accounts/reconcile-start";
import { ConnectView } from "@/accounts/connect-view";
import { flushAllDocManagers } from "@/sync/doc-manager";
import { forgetPendingUpload, readPendingUpload, rememberPendingUpload } from "@/sync/pending-upload";
import { queueWorkspaceFiles } from "@/sync/upload-workspace-files";
import {
  closeUploadDialog,
  openUploadDialog,
  uploadDialog,
  type UploadTarget,
} from "@/sync/upload-workspace-dialogs";
import {
  UploadConflictError,
  uploadErrorText,
  uploadWorkspace,
  uploadWorkspaceCopy,
  type UploadDeps,
  type UploadResult,
} from "@/sync/upload-workspace";
import type { Store } from "@/store/store-api";

function useUploadDeps(): () => UploadDeps | null {
  const { ctx, store, registry } = useStore();
  const { session } = useSession();
  return () => {
    if (!session) return null;
    const full = (ctx?.store ?? store) as Store;
    return {
      store: full,
      registry,
      accountId: session.user.id,
      createOnServer: async (id, name) => {
        await serverFetch("/api/v1/workspaces", { method: "POST", ...jsonBody({ id, name }) });
      },
      listServerWorkspaces: fetchServerWorkspaces,
      queueFiles: (id) => queueWorkspaceFiles(full, id, ctx),
      flush: flushAllDocManagers,
    };
  };
}

type Phase = "ask" | "copy";

function UploadDialog({ workspace }: { workspace: UploadTarget }) {
  const { info } = useSession();
  const { workspaceId } = useWorkspace();
  const navigate = useNavigate();
  const deps = useUploadDeps();
  const [phase, setPhase] = useState<Phase>("ask");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const hosted = info.data?.hosted === true;
  const name = workspace.name;

  const done = (result: UploadResult) => {
    closeUploadDialog();
    toast(`Uploading “${result.name}”`, { description: "Progress shows in the sidebar." });
    // The open workspace opens again as a server workspace, as a reload would, without restarting the store.
    if (result.workspaceId === workspaceId) reopenWorkspace(workspaceId);
    else void navigate({ to: "/w/$workspaceId", params: { workspaceId: result.workspaceId } });
  };

  const run = async (asCopy: boolean) => {
    const d = deps();
    if (busy || !d) return;
    setBusy(true);
    setError(null);
    try {
      done(asCopy ? await uploadWorkspaceCopy(d, workspace) : await uploadWorkspace(d, workspace));
    } catch (err) {
      if (err instanceof UploadConflictError) setPhase("copy");
      else setError(uploadErrorText(err));
      setBusy(false);
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && closeUploadDialog()}>
      <DialogContent data-testid="upload-dialog">
        <DialogHeader>
          <DialogTitle>{hosted ? "Upload to Norvane Cloud?" : "Upload to self-hosted server?"}</DialogTitle>
          <DialogDescription>
            {phase === "copy"
              ? `This workspace can't be uploaded with its current id. You can upload “${name}” as a copy instead.`
              : hosted
                ? `Upload “${name}” to Norvane Cloud? It will sync across your devices.`
                : `Upload “${name}” to your self-hosted server? It will sync to every device you sign in on.`}
          </DialogDescription>
        </DialogHeader>
        {error ? (
          <p className="text-sm text-destructive" role="alert">
            {error}
          </p>
        ) : null}
        <DialogFooter>
          <Button variant="secondary" disabled={busy} onClick={closeUploadDialog}>
            Cancel
          </Button>
          <Button disabled={busy} onClick={() => void run(phase === "copy")}>
            {phase === "copy" ? "Upload as a copy" : "Upload"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function SetUpSyncDialog({ workspace }: { workspace: UploadTarget }) {
  const navigate = useNavigate();
  return (
    <Dialog open onOpenChange={(open) => !open && closeUploadDialog()}>
      <DialogContent data-testid="set-up-sync-dialog">
        <DialogHeader>
          <DialogTitle>{`Sync “${workspace.name}”`}</DialogTitle>
          <DialogDescription>
            Connect a server, then sign in or create an account. You'll be asked before anything is uploaded. Your notes stay on this device.
          </DialogDescription>
        </DialogHeader>
        <ConnectView
          onConnected={() => {
            rememberPendingUpload(workspace.id);
            closeUploadDialog();
            void navigate({ to: "/sign-in" });
          }}
        />
      </DialogContent>
    </Dialog>
  );
}

/** Offers, once a session exists, the upload remembered before signing in. */
function usePendingUploadOffer(): void {
  const { info, session } = useSession();
  const { registry } = useStore();
  const asked = useRef(false);
  const ready = info.data?.hasUsers === true && session !== null;
  useEffect(() => {
    if (!ready || asked.current) return;
    asked.current = true;
    const pending = readPendingUpload();
    forgetPendingUpload();
    if (!pending) return;
    void registry.listWorkspaces().then((list) => {
      const record = list.find((w) => w.id === pending.workspaceId);
      if (record && !record.server) openUploadDialog({ id: record.id, name: record.name });
    });
  }, [ready, registry]);
}

export function UploadDialogsHost() {
  const state = useObservable(uploadDialog);
  usePendingUploadOffer();
  if (!state) return null;
  return state.kind === "upload" ? (
    <UploadDialog key={state.workspace.id} workspace={state.workspace} />
  ) : (
    <SetUpSyncDialog key={state.workspace.id} workspace={state.workspace} />
  );
}
