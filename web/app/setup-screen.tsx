// The setup screen: names a new workspace and creates it on this device.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate, useRouter } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { Logo } from "@/app/kit/logo";
import { useStore } from "@/app/app-store";
import { createLocalWorkspace, DEFAULT_WORKSPACE_NAME, targetPath } from "@/app/start-workspace";
import { ConnectView } from "@/accounts/connect-view";
import { BackupPicker } from "@/app/backup/backup-picker";
import { useRestoreBackup } from "@/app/backup/use-restore-backup";
import { ImportDialog } from "@/app/transfer/import-dialog";
import { toast } from "@/app/kit/toaster";
import { jsonBody, serverFetch, serverLabel, serverOrigin } from "@/accounts/server";
import { CLOUD_URL } from "@/accounts/connect-server";
import { useSession } from "@/accounts/session";

function SaveChoice(props: { title: string; text: string; selected: boolean; onSelect(): void; testId: string }) {
  return (
    <label
      className={`flex cursor-pointer gap-3 rounded-lg border p-3 text-sm ${props.selected ? "border-primary bg-accent" : ""}`}
      data-testid={props.testId}
    >
      <input type="radio" name="where" className="mt-1" checked={props.selected} onChange={props.onSelect} />
      <span>
        <span className="block font-medium">{props.title}</span>
        <span className="block text-muted-foreground">{props.text}</span>
      </span>
    </label>
  );
}

function connectedLine(hosted: boolean): string {
  if (hosted || serverOrigin() === CLOUD_URL) return "Connected to Norvane Cloud. Sign out to switch servers.";
  let host = "";
  try {
    host = new URL(serverOrigin()).host;
  } catch {
    host = "";
  }
  return host
    ? `Connected to self-hosted server (${host}). Sign out to use another server.`
    : "Connected to self-hosted server. Sign out to use another server.";
}

export function SetupScreen() {
  const { store, registry, ctx } = useStore();
  const navigate = useNavigate();
  const router = useRouter();
  const [name, setName] = useState(DEFAULT_WORKSPACE_NAME);
  const [hasWorkspaces, setHasWorkspaces] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const backupPicker = useRef<HTMLInputElement>(null);
  const [importing, setImporting] = useState(false);
  const restore = useRestoreBackup({
    onRestored: (workspaceId) => void navigate({ to: "/w/$workspaceId", params: { workspaceId }, replace: true }),
    onReadError: setError,
  });
  const { info, session } = useSession();
  const [where, setWhere] = useState<"server" | "device">("server");
  const onServer = !!session && where === "server";

  useEffect(() => {
    let live = true;
    registry.listWorkspaces().then(
      (list) => live && setHasWorkspaces(list.length > 0),
      () => live && setHasWorkspaces(false),
    );
    return () => {
      live = false;
    };
  }, [registry]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      let serverFailed = false;
      const target = await createLocalWorkspace(
        store,
        registry,
        name,
        onServer
          ? {
              accountId: session.user.id,
              create: async (id, wsName) => {
                await serverFetch("/api/v1/workspaces", { method: "POST", ...jsonBody({ id, name: wsName }) });
              },
              onFailed: () => (serverFailed = true),
            }
          : undefined,
      );
      if (serverFailed)
        toast.error("Couldn't reach your server", {
          description: "The workspace was created on this device. Upload it from the workspace menu later.",
        });
      void navigate({ href: targetPath(target), replace: true });
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
      setBusy(false);
    }
  };

  const cancel = () => {
    if (history.length > 1) router.history.back();
    else void navigate({ to: "/", replace: true });
  };

  return (
    <div className="flex min-h-full items-center justify-center p-6">
      <div className="w-full max-w-md space-y-6">
      <form className="space-y-6" onSubmit={submit} data-testid="setup-form">
        <div className="space-y-2">
          <Logo size={32} />
          <h1 className="text-2xl font-semibold">{hasWorkspaces ? "New workspace" : "Welcome to Norvane"}</h1>
          <p className="text-sm text-muted-foreground">
            Name your workspace and choose where to save it. You can change everything later.
          </p>
        </div>
        <label className="block space-y-1.5">
          <span className="text-sm font-medium">Workspace name</span>
          <Input autoFocus value={name} onChange={(e) => setName(e.target.value)} name="workspace-name" />
        </label>
        {session ? (
          <fieldset className="space-y-2">
            <legend className="mb-1.5 text-sm font-medium">Where to save</legend>
            <SaveChoice
              testId="save-on-server"
              title={serverLabel(info.data ?? null)}
              text={
                info.data?.hosted
                  ? "Synced across your devices with Norvane Cloud."
                  : "Synced across your devices via your self-hosted server."
              }
              selected={where === "server"}
              onSelect={() => setWhere("server")}
            />
            <SaveChoice
              testId="save-on-device"
              title="This device only"
              text="Free and works offline. You can upload it to a server later."
              selected={where === "device"}
              onSelect={() => setWhere("device")}
            />
          </fieldset>
        ) : (
          <div className="rounded-lg border p-3 text-sm">
            <div className="font-medium">This device only</div>
            <p className="text-muted-foreground">
              Saved on this device only, free and works offline. You can turn on sync later from Settings &gt; Sync or the
              workspace menu.
            </p>
          </div>
        )}
        {error ? (
          <p className="text-sm text-red-11" role="alert">
            {error}
          </p>
        ) : null}
        <div className="flex justify-end gap-2">
          {hasWorkspaces ? (
            <Button type="button" variant="ghost" onClick={cancel}>
              Cancel
            </Button>
          ) : null}
          <Button type="submit" disabled={busy}>
            {busy ? "Creating…" : "Create workspace"}
          </Button>
        </div>
      </form>
      <div className="flex flex-col items-start gap-1 text-sm">
        <Button
          type="button"
          variant="link"
          disabled={busy || restore.reading}
          onClick={() => {
            setError(null);
            backupPicker.current?.click();
          }}
        >
          Restore from a backup…
        </Button>
        <Button type="button" variant="link" disabled={busy || restore.reading || !ctx} onClick={() => setImporting(true)}>
          Import from Obsidian, Notion, or Markdown…
        </Button>
        <BackupPicker ref={backupPicker} testId="setup-restore-input" onFile={(file) => void restore.choose(file)} />
      </div>
      {restore.dialog}
      {importing && ctx ? (
        <ImportDialog
          deps={{ store: ctx.store, registry }}
          onClose={() => setImporting(false)}
          onImported={(result) => void navigate({ to: "/w/$workspaceId", params: { workspaceId: result.workspaceId }, replace: true })}
        />
      ) : null}
      {session ? (
        <p className="border-t pt-4 text-sm text-muted-foreground" data-testid="setup-connected">
          {connectedLine(info.data?.hosted === true)}
        </p>
      ) : (
        <section className="space-y-2 border-t pt-4">
          <h2 className="text-sm font-medium">Connect to a server</h2>
          <ConnectView onConnected={() => void navigate({ to: "/", replace: true })} />
        </section>
      )}
      </div>
    </div>
  );
}
