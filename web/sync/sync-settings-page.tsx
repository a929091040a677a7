// Settings → Sync: where the workspace stands with the server, in words, and
// the way forward from each state (set up sync, upload, sign in, download a
// copy), with "Sync now" for a workspace that syncs.
import { useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { toast } from "@/app/kit/toaster";
import { createObservable, useObservable, type Observable } from "@/app/kit/observable";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import type { ReadOnlyReason } from "@/app/workspace-access";
import { downloadBackup } from "@/app/backup/download-backup";
import { reloadAfterSaving } from "@/app/lifecycle-hooks";
import { useSession } from "@/accounts/session";
import { serverLabel, serverOrigin, type ServerInfo } from "@/accounts/server";
import { readSettings } from "@/content/index-doc";
import { isAppPlatform } from "@/platform/use-session";
import { saveFile } from "@/platform/save-file";
import { removeFromDevice } from "@/store/use-remove-from-device";
import type { Store } from "@/store/store-api";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { statusText, type SyncStatus } from "@/sync/status";
import type { SyncEngine } from "@/sync/sync-engine";
import { rememberPendingUpload } from "@/sync/pending-upload";
import { SyncPageFileRows } from "@/sync/uploads/file-problem-rows";
import { openSetUpSyncDialog, openUploadDialog } from "@/sync/upload-workspace-dialogs";

export type SyncPageState = "nothing" | "set-up" | "unreachable" | "local" | "removed" | "read-only" | "rows";

export interface SyncPageInputs {
  /** The server information has loaded (null: none chosen or no answer). */
  info: ServerInfo | null;
  serverChosen: boolean;
  platform: boolean;
  onServer: boolean;
  reason: ReadOnlyReason | null;
}

/** Which form the page takes; the first matching rule wins. */
export function syncPageState(i: SyncPageInputs): SyncPageState {
  if (i.info?.hasUsers !== true) {
    if (i.onServer || !i.platform) return "nothing";
    if (!i.serverChosen || i.info) return "set-up";
    return "unreachable";
  }
  if (!i.onServer) return "local";
  if (i.reason === "removed") return "removed";
  if (i.reason === "signed-out" || i.reason === "other-account") return "read-only";
  return "rows";
}

const WARN: ReadonlySet<SyncStatus> = new Set(["unauthorized", "tooOld"]);

export function statusTone(status: SyncStatus, filesTrouble: boolean): "danger" | "warning" | null {
  if (status === "paused-suspended") return "danger";
  if (WARN.has(status) || filesTrouble) return "warning";
  return null;
}

export const unsaveableText = (n: number) =>
  `${n} ${n === 1 ? "change" : "changes"} can't be saved because you're now a viewer`;

function useDownloadCopy(): { busy: boolean; run(): Promise<void> } {
  const { ctx } = useStore();
  const { workspaceId, info, docs, indexDoc } = useWorkspace();
  const [busy, setBusy] = useState(false);
  return {
    busy,
    run: async () => {
      if (!ctx || busy) return;
      setBusy(true);
      try {
        await docs.flush().catch(() => {});
        await downloadBackup({
          store: ctx.store,
          workspace: { id: workspaceId, name: readSettings(indexDoc).name || info.name, server: info.server },
          ask: async () => "partial",
          save: saveFile,
          notify: (kind, text) => (kind === "success" ? toast.success(text) : toast.error(text)),
        });
      } finally {
        setBusy(false);
      }
    },
  };
}

function DownloadCopyButton() {
  const copy = useDownloadCopy();
  return (
    <Button variant="secondary" disabled={copy.busy} onClick={() => void copy.run()}>
      Download a copy
    </Button>
  );
}

function Message({ title, text, children }: { title: string; text: string; children?: ReactNode }) {
  return (
    <SettingsSection title="Sync">
      <SettingsRow label={title} description={text}>
        {children}
      </SettingsRow>
    </SettingsSection>
  );
}

const none = createObservable<number>(0);
const noStatus: Observable<SyncStatus> = createObservable<SyncStatus>("connecting");
const noProgress = createObservable<{ done: number; total: number } | null>(null);

const noFailures = createObservable<unknown[]>([]);
const noPause = createObservable<{ status: number; code?: string } | null>(null);
const noCounts = createObservable({ queued: 0, uploading: 0, retrying: 0, failed: 0 });

function SyncRows({ engine, info }: { engine: SyncEngine | null; info: ServerInfo }) {
  const navigate = useNavigate();
  const { uploads } = useWorkspace();
  const failedFiles = useObservable(uploads?.failed ?? noFailures).length;
  const pause = useObservable(uploads?.paused ?? noPause);
  const uploadsPaused = pause !== null;
  const counts = useObservable(uploads?.counts ?? noCounts);
  const status = useObservable(engine?.status ?? noStatus);
  const pending = useObservable(engine?.pending ?? none);
  const unsaveable = useObservable(engine?.unsaveable ?? none);
  const progress = useObservable(engine?.progress ?? noProgress);
  const [running, setRunning] = useState(false);
  const pages = Math.max(progress ? progress.total - progress.done : 0, pending);
  const { text } = statusText(status, pages, uploads ? { paused: pause, counts } : null);
  const tone = statusTone(status, failedFiles > 0 || uploadsPaused);
  const label = serverLabel(info);
  const where = info.hosted ? "Norvane Cloud" : "your self-hosted server";
  return (
    <SettingsSection title="Sync">
      <SettingsRow label="Status" description={`Changes are saved on this device first, then sent to ${where}.`}>
        <span
          data-testid="sync-page-status"
          data-status={status}
          className={cn("text-sm", tone === "danger" && "text-destructive", tone === "warning" && "text-warning")}
        >
          {engine ? text : "Not syncing"}
        </span>
        {status === "unauthorized" ? (
          <Button variant="secondary" onClick={() => void navigate({ to: "/sign-in" })}>
            Sign in again
          </Button>
        ) : null}
        {status === "tooOld" ? (
          <Button variant="secondary" onClick={() => void reloadAfterSaving()}>
            Reload
          </Button>
        ) : null}
      </SettingsRow>
      <SettingsRow label="Waiting to sync" description="Pages with changes your server has not confirmed yet.">
        <span className="text-sm" data-testid="sync-page-pending">
          {pending}
        </span>
      </SettingsRow>
      <SyncPageFileRows info={info} />
      {unsaveable > 0 ? (
        <SettingsRow
          label={unsaveableText(unsaveable)}
          description="You made them before your role changed. They stay on this device; download a copy to keep them."
        >
          <DownloadCopyButton />
        </SettingsRow>
      ) : null}
      <SettingsRow label="Server">
        <span className="text-sm text-muted-foreground">{`${label} · ${info.name} ${info.version}`}</span>
      </SettingsRow>
      <SettingsRow label="Sync now" description="Check for changes made on your other devices.">
        <Button
          variant="secondary"
          disabled={!engine || running}
          onClick={() => {
            if (!engine) return;
            setRunning(true);
            void engine.syncNow().finally(() => setRunning(false));
          }}
        >
          {running ? "Syncing…" : "Sync now"}
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}

export function SyncSettingsPage() {
  const navigate = useNavigate();
  const { ctx, registry } = useStore();
  const { info: record, indexDoc, access, sync } = useWorkspace();
  const { info, session } = useSession();
  const [removing, setRemoving] = useState(false);
  if (info.isPending) return null;
  const server = info.data ?? null;
  const state = syncPageState({
    info: server,
    serverChosen: serverOrigin() !== "",
    platform: isAppPlatform(),
    onServer: record.server === true,
    reason: access.reason,
  });
  const workspace = { id: record.id, name: readSettings(indexDoc).name || record.name };
  const hosted = server?.hosted === true;
  const signIn = () => void navigate({ to: "/sign-in" });
  switch (state) {
    case "nothing":
      return null;
    case "set-up":
      return (
        <Message
          title="This workspace is only on this device"
          text="Turn on sync to keep it on all your devices, with Norvane Cloud or your own server."
        >
          <Button onClick={() => openSetUpSyncDialog(workspace)}>Set up sync</Button>
        </Message>
      );
    case "unreachable":
      return (
        <Message
          title={`Can't reach ${serverLabel(server)}`}
          text="Your notes are safe on this device. Sync can be set up when the server answers again."
        />
      );
    case "local":
      return session ? (
        <Message
          title="This workspace is only on this device"
          text={
            hosted
              ? "Upload it to Norvane Cloud to sync it across your devices."
              : "Upload it to your self-hosted server to sync it to every device you sign in on."
          }
        >
          <Button onClick={() => openUploadDialog(workspace)}>{hosted ? "Upload to Norvane Cloud" : "Upload to self-hosted server"}</Button>
        </Message>
      ) : (
        <Message
          title="This workspace is only on this device"
          text={hosted ? "Sign in to upload it to Norvane Cloud." : "Sign in to upload it to your self-hosted server."}
        >
          <Button
            onClick={() => {
              rememberPendingUpload(workspace.id);
              signIn();
            }}
          >
            Sign in
          </Button>
        </Message>
      );
    case "removed":
      return (
        <Message
          title="You no longer have access to this workspace"
          text="The copy on this device is read-only and won't sync. Nothing is deleted until you remove it."
        >
          <DownloadCopyButton />
          <Button
            variant="destructive"
            disabled={removing || !ctx}
            onClick={async () => {
              if (!ctx) return;
              setRemoving(true);
              try {
                await removeFromDevice(
                  {
                    store: ctx.store as Store,
                    navigateHome: () => void navigate({ to: "/", replace: true }),
                    removeFromRegistry: async (ids) => {
                      await registry.removeWorkspaces([...ids]);
                      return (await registry.listWorkspaces()).map((w) => w.id);
                    },
                  },
                  [record.id],
                );
              } catch {
                toast.error("Couldn't remove this workspace from this device.");
                setRemoving(false);
              }
            }}
          >
            Remove from this device
          </Button>
        </Message>
      );
    case "read-only":
      return (
        <Message title="Read-only" text="These notes were kept on this device after you signed out. Sign in to edit and sync them.">
          <Button onClick={signIn}>Sign in</Button>
        </Message>
      );
    case "rows":
      return <SyncRows engine={sync} info={server!} />;
  }
}
