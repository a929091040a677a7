// The sidebar's account menu: who is signed in, their role in this
// workspace, and the way to settings, members and signing out.
import { useNavigate } from "@tanstack/react-router";
import { cn } from "@/app/kit/cn";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/app/kit/dropdown-menu";
import { useObservable } from "@/app/kit/observable";
import { useWorkspace } from "@/app/workspace-provider";
import { readSettings } from "@/content/index-doc";
import { useSession } from "@/accounts/session";
import { signingOut } from "@/accounts/sign-out";
import { openSignOutDialog } from "@/accounts/sign-out-dialog";

/** The letter the menu's button shows: the name's, else the address's, else "?". */
export function accountInitial(name: string, email: string): string {
  const from = name.trim() || email.trim();
  return (from[0] ?? "?").toUpperCase();
}

export function AccountMenu({ compact }: { compact: boolean }) {
  const { session } = useSession();
  const { workspaceId, info, indexDoc } = useWorkspace();
  const busy = useObservable(signingOut);
  const navigate = useNavigate();
  if (!session) return null;
  const { name, email } = session.user;
  const shown = name.trim() || email;
  const role = info.server && info.role && info.role !== "owner" ? info.role : null;
  const go = (page?: string) =>
    void navigate(
      page
        ? { to: "/w/$workspaceId/settings/$page", params: { workspaceId, page } }
        : { to: "/w/$workspaceId/settings", params: { workspaceId } },
    );
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          aria-label="Account menu"
          title={compact ? shown : undefined}
          className={cn("flex h-[29px] w-full min-w-0 items-center gap-2 rounded-md px-2 text-sm hover:bg-hover", compact && "justify-center")}
        >
          <span aria-hidden className="flex size-4 shrink-0 items-center justify-center rounded-full bg-primary text-[10px] font-semibold text-primary-foreground">
            {accountInitial(name, email)}
          </span>
          {compact ? null : <span className="min-w-0 flex-1 truncate text-left">{shown}</span>}
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent side="top" align="start" className="min-w-56">
        <DropdownMenuLabel className="font-normal">
          <div className="truncate text-sm font-medium">{name || email}</div>
          <div className="truncate text-xs text-muted-foreground">{email}</div>
          {role ? (
            <div className="truncate text-xs text-muted-foreground">{`${role[0].toUpperCase()}${role.slice(1)} in ${readSettings(indexDoc).name || info.name}`}</div>
          ) : null}
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => go()}>Settings</DropdownMenuItem>
        {info.server && !info.removed ? <DropdownMenuItem onSelect={() => go("members")}>Members</DropdownMenuItem> : null}
        <DropdownMenuItem disabled={busy} onSelect={() => openSignOutDialog("signOut")}>
          Sign out
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
