// Opens one workspace for the routes under "/w/$workspaceId": its record,
// documents, tree repair, undo history and access.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import type * as Y from "yjs";
import { useNavigate } from "@tanstack/react-router";
import { compactNodeMaps, createIndexUndoManager, startTreeRepair } from "@/content/index-doc";
import { DocManager, type DocHandle } from "@/sync/doc-manager";
import { take } from "@/sync/doc-manager-handoff";
import { MessageScreen, reload } from "@/app/message-screen";
import { useStore } from "@/app/app-store";
import { isSignedOut } from "@/accounts/server-workspaces";
import { BusyBar } from "@/app/store-gate";
import { workspaceUserId } from "@/app/start-workspace";
import { guardReadOnly, workspaceAccess, type WorkspaceAccess } from "@/app/workspace-access";
import type { WorkspaceRecord } from "@/app/workspace-registry";
import { useSession } from "@/accounts/session";
import { useServerInfoOnSync } from "@/app/server-info-query";
import { reconcileNow } from "@/accounts/reconcile-start";
import type { SyncEngine } from "@/sync/sync-engine";
import { isSyncOrigin } from "@/sync/sync-origins";
import type { BlobUploadQueue, QueueStore } from "@/sync/uploads/blob-upload-queue";
import type { FileStore } from "@/store/blob-view";
import { workspaceFileSource } from "@/sync/uploads/synced-files";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { getPlatform } from "@/platform/use-session";

/** How often an open server workspace checks its access with the server. */
export const ACCESS_REFRESH_MS = 300000;

export interface WorkspaceContextValue {
  workspaceId: string;
  info: WorkspaceRecord;
  docs: DocManager;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  signedOut: boolean;
  undo: Y.UndoManager;
  access: WorkspaceAccess;
  refreshAccess: () => Promise<void>;
  /** The workspace's synchronisation, while it may sync. */
  sync: SyncEngine | null;
  /** The workspace's file uploads, while it may sync. */
  uploads: BlobUploadQueue | null;
}

const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);

export function useWorkspace(): WorkspaceContextValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspace must be used within a WorkspaceProvider");
  return value;
}

type State =
  | { kind: "loading" }
  | { kind: "missing" }
  | { kind: "error"; message: string }
  | { kind: "open"; value: WorkspaceContextValue };

function Missing() {
  const navigate = useNavigate();
  return (
    <MessageScreen title="Workspace not found" button="Go to Norvane" onButton={() => void navigate({ to: "/" })}>
      <p className="mt-2 text-sm text-muted-foreground">This workspace does not exist on this device.</p>
    </MessageScreen>
  );
}

function Failed({ message }: { message: string }) {
  return (
    <MessageScreen title="This workspace could not be opened" button="Reload" onButton={reload}>
      <p className="mt-2 text-sm text-muted-foreground">{message}</p>
    </MessageScreen>
  );
}

export function WorkspaceProvider({ workspaceId, children }: { workspaceId: string; children: ReactNode }) {
  const { store, registry, role, ctx } = useStore();
  const storeId = ctx?.storeId ?? null;
  const { session } = useSession();
  const signedInUserId = session?.user.id ?? null;
  const [state, setState] = useState<State>({ kind: "loading" });
  const [record, setRecord] = useState<WorkspaceRecord | null>(null);
  const [sync, setSync] = useState<SyncEngine | null>(null);
  const [uploads, setUploads] = useState<BlobUploadQueue | null>(null);

  useEffect(() => {
    let live = true;
    const cleanups: (() => void)[] = [];
    const undoAll = () => {
      for (const c of cleanups.splice(0).reverse()) c();
    };
    // Each await may end with this run replaced (a route change, a second
    // mount): a stale run undoes what it made and goes no further.
    const stale = () => {
      if (live) return false;
      undoAll();
      return true;
    };
    const fail = (err: unknown) => {
      if (!stale()) setState({ kind: "error", message: err instanceof Error ? err.message : String(err) });
    };
    (async () => {
      const [, list] = await Promise.all([registry.ensureLocalUser(), registry.listWorkspaces()]);
      if (stale()) return;
      const info = list.find((w) => w.id === workspaceId);
      if (!info) {
        setState({ kind: "missing" });
        return;
      }
      const userId = await workspaceUserId(registry, info);
      if (stale()) return;
      const signedOut = info.server ? await isSignedOut(store) : false;
      if (stale()) return;
      const docs = take<DocManager>(workspaceId) ?? new DocManager({ store, workspaceId });
      cleanups.push(() => docs.destroy());
      let index: DocHandle;
      let user: DocHandle;
      try {
        [index, user] = await Promise.all([docs.openIndex(), docs.openUser(userId)]);
      } catch (err) {
        fail(err);
        return;
      }
      if (stale()) return;
      // From here to the state change nothing waits, so the run stays current.
      // The tree stays loaded while the workspace is open: keep it small.
      compactNodeMaps(index.doc);
      cleanups.push(startTreeRepair(index.doc));
      const undo = createIndexUndoManager(index.doc);
      cleanups.push(() => undo.destroy());
      const access = workspaceAccess(info, signedOut, null);
      void store.setMeta("last_workspace", workspaceId).catch(() => {});
      setState({
        kind: "open",
        value: {
          workspaceId,
          info,
          docs,
          indexDoc: index.doc,
          userDoc: user.doc,
          userId,
          signedOut,
          undo,
          access,
          refreshAccess: async () => {},
          sync: null,
          uploads: null,
        },
      });
      setRecord(info);
    })().catch(fail);
    return () => {
      live = false;
      undoAll();
    };
  }, [registry, store, workspaceId]);

  const opened = state.kind === "open" ? state.value : null;
  const info = record && record.id === opened?.workspaceId ? record : (opened?.info ?? null);
  const access = useMemo(
    () => (opened && info ? workspaceAccess(info, opened.signedOut, signedInUserId) : null),
    [opened, info, signedInUserId],
  );

  // The registry reconcile, then the record read again: access follows the server.
  const refreshAccess = useMemo(
    () => async () => {
      if (!signedInUserId || !opened?.info.server) return;
      await reconcileNow(store, registry, signedInUserId);
      const fresh = (await registry.listWorkspaces()).find((w) => w.id === workspaceId);
      if (fresh) setRecord(fresh);
    },
    [opened, registry, signedInUserId, store, workspaceId],
  );
  useEffect(() => {
    if (!opened?.info.server || !signedInUserId) return;
    void refreshAccess();
    const timer = setInterval(() => void refreshAccess(), ACCESS_REFRESH_MS);
    const onVisible = () => document.visibilityState === "visible" && void refreshAccess();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [opened, refreshAccess, signedInUserId]);

  // A read-only workspace refuses local writes to its tree.
  const readOnly = access?.readOnly === true;
  useEffect(() => {
    if (!opened || !readOnly) return;
    return guardReadOnly(opened.indexDoc, isSyncOrigin);
  }, [opened, readOnly]);

  // The engine follows `syncEnabled`; leaving or losing the right destroys it.
  const syncEnabled = access?.syncEnabled === true && !!signedInUserId;
  const viewer = access?.reason === "viewer";
  useEffect(() => {
    if (!opened || !syncEnabled) return;
    // The sync code loads only for workspaces that sync.
    let engine: SyncEngine | null = null;
    let queue: BlobUploadQueue | null = null;
    let live = true;
    void Promise.all([import("@/sync/workspace-sync"), import("@/sync/uploads/workspace-uploads")]).then(([{ startWorkspaceSync }, { startWorkspaceUploads }]) => {
      if (!live) return;
      engine = startWorkspaceSync({
        docs: opened.docs,
        store,
        workspaceId,
        userId: opened.userId,
        viewer,
        role,
        onAccessChange: () => void refreshAccess(),
      });
      setSync(engine);
      queue = startWorkspaceUploads({ store: store as unknown as FileStore & QueueStore, storeId, workspaceId, role, status: engine.status, network: getPlatform() });
      setUploads(queue);
    });
    return () => {
      live = false;
      setSync(null);
      setUploads(null);
      queue?.destroy();
      engine?.destroy();
    };
    // refreshAccess changes with the session, which recreates the engine anyway.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened, syncEnabled, viewer, store, storeId, workspaceId, role]);

  useServerInfoOnSync(sync?.status ?? null);

  const memo = useMemo(
    () => (opened && info && access ? { ...opened, info, access, refreshAccess, sync, uploads } : null),
    [opened, info, access, refreshAccess, sync, uploads],
  );
  const files = useMemo(
    () => (uploads ? { source: workspaceFileSource(store as unknown as FileStore, workspaceId), enqueue: (hash: string) => uploads.enqueue(hash), uploads } : null),
    [uploads, store, workspaceId],
  );
  if (state.kind === "loading") return <BusyBar />;
  if (state.kind === "missing") return <Missing />;
  if (state.kind === "error") return <Failed message={state.message} />;
  return (
    <WorkspaceContext.Provider value={memo}>
      <WorkspaceFilesContext.Provider value={files}>{children}</WorkspaceFilesContext.Provider>
    </WorkspaceContext.Provider>
  );
}
