// The sidebar's header: the open workspace, and a menu of the device's
// workspaces to switch to.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Check, ChevronsUpDown, CloudUpload, Plus } from "lucide-react";
import { cn } from "@/app/kit/cn";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/app/kit/dropdown-menu";
import { useStore } from "@/app/app-store";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { useIndexSettings } from "@/app/shell/use-index-view";
import type { WorkspaceRecord } from "@/app/workspace-registry";
import { useSession } from "@/accounts/session";
import { reconcileNow } from "@/accounts/reconcile-start";
import { useSyncThisWorkspace } from "@/sync/use-sync-this-workspace";
import { openUploadDialog } from "@/sync/upload-workspace-dialogs";

const letter = (name: string) => (name.trim().charAt(0) || "W").toUpperCase();

function Square({ name, size = "size-6" }: { name: string; size?: string }) {
  return (
    <span aria-hidden className={cn("inline-flex shrink-0 items-center justify-center rounded-md bg-primary/15 text-xs font-semibold text-primary", size)}>
      {letter(name)}
    </span>
  );
}

/** The role shown beside a shared workspace where the user is not the owner. */
export function roleText(record: WorkspaceRecord): string | null {
  if (!record.server) return null;
  if (record.removed) return "No access";
  if (!record.role || record.role === "owner") return null;
  return record.role.charAt(0).toUpperCase() + record.role.slice(1);
}

/** The server's workspaces first under its name, then those of this device only. */
export function switcherGroups(list: readonly WorkspaceRecord[], serverName: string): { label: string; items: WorkspaceRecord[] }[] {
  const onServer = list.filter((w) => w.server);
  const local = list.filter((w) => !w.server);
  if (onServer.length === 0) return [{ label: "This device only", items: [...list] }];
  return [
    { label: serverName, items: onServer },
    { label: "This device only", items: local },
  ].filter((g) => g.items.length > 0);
}

export function WorkspaceSwitcher({ compact }: { compact: boolean }) {
  const { workspaceId, indexDoc, info } = useWorkspace();
  const { store, registry } = useStore();
  const { session } = useSession();
  const userId = session?.user.id ?? null;
  const settings = useIndexSettings(indexDoc);
  const server = useServerInfo();
  const navigate = useNavigate();
  const [list, setList] = useState<WorkspaceRecord[] | null>(null);
  const name = settings.name || info.name;
  const { canSync, syncThis } = useSyncThisWorkspace();
  const canUpload = userId !== null && server.data?.hasUsers === true;
  const onOpen = (open: boolean) => {
    if (!open) return;
    const list = () => registry.listWorkspaces().then(setList, () => setList([]));
    void list();
    // Signed in, the server's list is fetched and the registry follows it; the menu shows the result.
    if (userId) void reconcileNow(store, registry, userId).then((changed) => changed && void list());
  };
  const groups = list ? switcherGroups(list, server.data?.name || "Server") : [];
  return (
    <DropdownMenu onOpenChange={onOpen}>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          aria-label="Switch workspace"
          className={cn("flex h-9 min-w-0 flex-1 items-center gap-2 rounded-md px-1.5 text-sm font-semibold hover:bg-hover", compact && "justify-center")}
        >
          <Square name={name} />
          {compact ? null : (
            <>
              <span className="min-w-0 flex-1 truncate text-left">{name}</span>
              <ChevronsUpDown className="size-3.5 shrink-0 text-muted-foreground" />
            </>
          )}
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-64">
        {list === null ? <DropdownMenuLabel className="text-muted-foreground">Loading…</DropdownMenuLabel> : null}
        {groups.map((g, i) => (
          <div key={g.label} role="group" aria-label={g.label}>
            {i > 0 ? <DropdownMenuSeparator /> : null}
            <DropdownMenuLabel className="text-xs text-muted-foreground">{g.label}</DropdownMenuLabel>
            {g.items.map((w) => {
              const current = w.id === workspaceId;
              const shown = current ? name : w.name;
              const role = roleText(w);
              return (
                <DropdownMenuItem
                  key={w.id}
                  onSelect={() => (current ? undefined : void navigate({ to: "/w/$workspaceId", params: { workspaceId: w.id } }))}
                >
                  <Square name={shown} size="size-5" />
                  <span className="min-w-0 flex-1 truncate">{shown}</span>
                  {role ? <span className="text-xs text-muted-foreground">{role}</span> : null}
                  {current ? <Check className="size-3.5" aria-label="Current" /> : null}
                  {canUpload && !w.server ? (
                    <button
                      type="button"
                      aria-label={`Upload “${shown}”`}
                      title={`Upload “${shown}”`}
                      className="rounded-sm p-0.5 text-muted-foreground hover:bg-active hover:text-foreground"
                      onClick={(e) => {
                        e.stopPropagation();
                        openUploadDialog({ id: w.id, name: shown });
                      }}
                    >
                      <CloudUpload className="size-3.5" />
                    </button>
                  ) : null}
                </DropdownMenuItem>
              );
            })}
          </div>
        ))}
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => void navigate({ to: "/setup" } as never)}>
          <Plus className="size-4" /> New workspace
        </DropdownMenuItem>
        {canSync ? <DropdownMenuItem onSelect={syncThis}>Sync this workspace…</DropdownMenuItem> : null}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
