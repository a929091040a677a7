// The narrow window's navigation bar and new-page button.
import { useLocation, useNavigate } from "@tanstack/react-router";
import { FileText, Inbox, Plus, Search, Settings } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/app/kit/cn";
import { useWorkspace } from "@/app/workspace-provider";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { isSettingsPath, isTopLevelPath } from "@/app/shell/shell-paths";
import { useOnScreenKeyboard } from "@/app/shell/on-screen-keyboard";
import { useIndexNode, useIndexPageCount, useIndexSettings } from "@/app/shell/use-index-view";
import { isInTrash } from "@/content/index-doc";

/** The badge of a count: "99+" above 99. */
export function badgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

function useNavVisible(): boolean {
  const { workspaceId } = useWorkspace();
  const { pathname } = useLocation();
  const keyboard = useOnScreenKeyboard();
  return isTopLevelPath(pathname, workspaceId) && !keyboard;
}

function useInbox(): { folderId: string | null; count: number } {
  const { indexDoc } = useWorkspace();
  const settings = useIndexSettings(indexDoc);
  const folder = useIndexNode(indexDoc, settings.inboxFolderId ?? null);
  const usable = folder && folder.kind === "folder" && !isInTrash(indexDoc, folder.id) ? folder.id : null;
  const count = useIndexPageCount(indexDoc, usable ?? "\u0000none");
  return { folderId: usable, count: usable ? count : 0 };
}

interface Item {
  label: string;
  icon: ReactNode;
  current: boolean;
  go(): void;
  badge?: string;
}

export function MobileNav() {
  const { workspaceId } = useWorkspace();
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const visible = useNavVisible();
  const inbox = useInbox();
  const base = `/w/${workspaceId}`;
  const path = pathname.length > 1 && pathname.endsWith("/") ? pathname.slice(0, -1) : pathname;
  const folder = (search as { folder?: string }).folder;
  const items: Item[] = [
    { label: "Pages", icon: <FileText />, current: path === `${base}/pages`, go: () => void navigate({ to: "/w/$workspaceId/pages", params: { workspaceId } }) },
    { label: "Search", icon: <Search />, current: path === `${base}/search`, go: () => void navigate({ to: "/w/$workspaceId/search", params: { workspaceId } }) },
    {
      label: "Inbox",
      icon: <Inbox />,
      current: path === base && (inbox.folderId ? folder === inbox.folderId : !folder),
      badge: inbox.folderId && inbox.count > 0 ? badgeText(inbox.count) : undefined,
      go: () =>
        void navigate({
          to: "/w/$workspaceId",
          params: { workspaceId },
          search: inbox.folderId ? { folder: inbox.folderId } : {},
        }),
    },
    { label: "Settings", icon: <Settings />, current: isSettingsPath(pathname, workspaceId), go: () => void navigate({ to: "/w/$workspaceId/settings", params: { workspaceId } }) },
  ];
  return (
    <nav
      aria-label="Primary"
      aria-hidden={visible ? undefined : true}
      inert={visible ? undefined : true}
      className={cn(
        "fixed inset-x-0 bottom-0 z-20 flex h-[calc(3.5rem+env(safe-area-inset-bottom))] border-t border-border bg-background pb-[env(safe-area-inset-bottom)] transition-transform",
        !visible && "pointer-events-none translate-y-full",
      )}
      data-testid="mobile-nav"
      data-visible={visible ? "true" : "false"}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          aria-current={item.current ? "page" : undefined}
          onClick={() => (item.current ? undefined : item.go())}
          className="relative flex flex-1 flex-col items-center justify-center gap-0.5 text-[11px] text-muted-foreground aria-[current=page]:text-foreground [&_svg]:size-5"
        >
          {item.icon}
          {item.label}
          {item.badge ? (
            <span className="absolute top-1.5 left-1/2 ml-2 rounded-full bg-primary px-1.5 text-[10px] leading-4 text-primary-foreground">
              {item.badge}
            </span>
          ) : null}
        </button>
      ))}
    </nav>
  );
}

export function NewPageButton() {
  const { workspaceId, access } = useWorkspace();
  const { pathname } = useLocation();
  const actions = useSidebarActions();
  const visible = useNavVisible();
  if (access.readOnly || isSettingsPath(pathname, workspaceId) || !visible) return null;
  const onClick = () => void actions.newPage();
  return (
    <button
      type="button"
      aria-label="New page"
      onClick={onClick}
      className="fixed right-4 bottom-[calc(4.5rem+env(safe-area-inset-bottom))] z-20 flex size-12 items-center justify-center rounded-full bg-primary text-primary-foreground shadow-(--shadow-popover)"
    >
      <Plus className="size-5" />
    </button>
  );
}
