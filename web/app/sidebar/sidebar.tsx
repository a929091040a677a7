// The workspace's sidebar: fixed entries, Favorites, the tree of folders,
// pages and databases, and the bottom block.
import { useRef, type ReactNode, type RefObject } from "react";
import { Link, useLocation, useNavigate } from "@tanstack/react-router";
import {
  Bot,
  CalendarDays,
  ChevronDown,
  ChevronRight,
  ChevronsLeft,
  ChevronsRight,
  FileStack,
  FolderPlus,
  Inbox,
  LayoutTemplate,
  Network,
  PenTool,
  Plus,
  Search,
  Settings,
  Table,
  Trash2,
} from "lucide-react";
import { isInTrash } from "@/content/index-doc";
import { setSectionCollapsed } from "@/content/user-doc";
import { cn } from "@/app/kit/cn";
import { createObservable, useObservable } from "@/app/kit/observable";
import { useWorkspace } from "@/app/workspace-provider";
import { SyncStatusEntry } from "@/sync/sync-status-entry";
import { useOptionalShell } from "@/app/shell/shell-context";
import { ACCESS_LOST_REOPEN_EVENT } from "@/app/shell/banners";
import { useIndexNode, useIndexPageCount, useIndexSettings } from "@/app/shell/use-index-view";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import { useShortcutDisplay } from "@/app/shortcuts/use-shortcut";
import { openPalette } from "@/app/palette/palette-state";
import type { TreeActions } from "@/app/tree/types";
import { FavoritesList, useFavoriteIds } from "./favorites-section";
import { TreeSection, type TreeSectionProps } from "./tree-section";
import { pageIdOfPath } from "@/app/shell/shell-paths";
import { useSidebarActions } from "./use-sidebar-actions";
import { PinBar } from "./pin-bar";
import { WorkspaceSwitcher } from "./workspace-switcher";
import { folderOfSearch, useShownNode } from "./shown-node";
import { useLabelFade, useLabelsHidden } from "./sidebar-labels";
import { AccountMenu } from "@/accounts/account-menu";
import { useSectionCollapsed } from "./use-user-state";
import { Kbd } from "@/app/kit/kbd";


function Entry(props: {
  icon: ReactNode;
  label: string;
  current?: boolean;
  compact: boolean;
  onClick(): void;
  disabled?: boolean;
  title?: string;
  extra?: ReactNode;
  /** The keys of the entry's shortcut, shown at its end. */
  keys?: string | null;
}) {
  return (
    <div className="group/entry relative flex items-center">
      <button
        type="button"
        aria-current={props.current ? "page" : undefined}
        aria-label={props.compact ? props.label : undefined}
        disabled={props.disabled}
        title={props.title ?? (props.compact ? props.label : undefined)}
        onClick={props.onClick}
        className={cn(
          "flex h-[29px] min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-sm hover:bg-hover aria-[current=page]:bg-active disabled:opacity-50",
          "[&_svg]:size-4 [&_svg]:shrink-0 [&_svg]:text-muted-foreground",
          props.compact && "justify-center",
        )}
      >
        {props.icon}
        {props.compact ? null : <span data-sidebar-label className="min-w-0 flex-1 truncate text-left [opacity:var(--sidebar-label-opacity,1)]">{props.label}</span>}
        {props.compact || !props.keys || props.extra ? null : (
          <Kbd aria-hidden className="shrink-0 opacity-0 group-hover/entry:opacity-100" data-keys>
            {props.keys}
          </Kbd>
        )}
      </button>
      {props.compact ? null : props.extra}
    </div>
  );
}

function SectionHeading(props: { label: string; collapsed: boolean; onToggle(): void; compact: boolean; children?: ReactNode }) {
  // On the rail it stays in place, hidden: a heading added before the tree
  // would restyle every row of it (their first-child state changes).
  return (
    <div hidden={props.compact} className="group/heading mt-3 flex h-7 items-center gap-1 px-2">
      <button
        type="button"
        aria-expanded={!props.collapsed}
        onClick={props.onToggle}
        className="flex min-w-0 flex-1 items-center gap-1 text-xs font-medium text-muted-foreground hover:text-foreground"
      >
        {props.label}
        {props.collapsed ? <ChevronRight className="size-3" /> : <ChevronDown className="size-3 opacity-0 group-hover/heading:opacity-100" />}
      </button>
      {props.children}
    </div>
  );
}

function HeadingButton({ label, icon, onClick, reason }: { label: string; icon: ReactNode; onClick(): void; reason: string | null }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={reason ?? label}
      disabled={reason !== null}
      onClick={onClick}
      className="inline-flex size-5 items-center justify-center rounded-sm text-muted-foreground hover:bg-hover hover:text-foreground disabled:opacity-50 [&_svg]:size-3.5"
    >
      {icon}
    </button>
  );
}

function AccessStatus({ compact }: { compact: boolean }) {
  const { access, sync, indexDoc, uploads, workspaceId } = useWorkspace();
  const navigate = useNavigate();
  if (access.reason === "signed-out" || access.reason === "other-account") {
    return (
      <Link to="/sign-in" title="Sign in to edit these notes" className="flex h-[29px] items-center gap-2 rounded-md px-2 text-sm hover:bg-hover">
        <span aria-hidden className="size-2 shrink-0 rounded-full bg-warning" />
        {compact ? null : "Read-only: sign in to edit"}
      </Link>
    );
  }
  if (access.reason === "removed") {
    return (
      <button
        type="button"
        title="You no longer have access to this workspace"
        onClick={() => window.dispatchEvent(new Event(ACCESS_LOST_REOPEN_EVENT))}
        className="flex h-[29px] w-full items-center gap-2 rounded-md px-2 text-sm hover:bg-hover"
      >
        <span aria-hidden className="size-2 shrink-0 rounded-full bg-destructive" />
        {compact ? null : "No access: read-only"}
      </button>
    );
  }
  const openSync = () => void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId, page: "sync" } });
  return sync ? <SyncStatusEntry engine={sync} indexDoc={indexDoc} compact={compact} uploads={uploads} openSync={openSync} /> : null;
}

const fallbackRenaming = createObservable<string | null>(null);
const fallbackMode = createObservable<"docked" | "collapsed" | "hover-expanded">("docked");

export interface SidebarProps {
  actions?: TreeActions;
  /** "page": the Pages screen's full-width form, scrolled by the screen. */
  variant?: "panel" | "page";
  /** The element that scrolls the page variant. */
  scrollRef?: RefObject<HTMLDivElement | null>;
}

/** The sidebar's own address: without a trailing slash, and a page's address the same for every page. */
function entryPath(pathname: string, workspaceId: string): string {
  if (pageIdOfPath(pathname, workspaceId)) return `/w/${workspaceId}/p`;
  return pathname.length > 1 && pathname.endsWith("/") ? pathname.slice(0, -1) : pathname;
}

/** The tree, marking the node the address shows. */
function ShownTree(props: Omit<TreeSectionProps, "shownId">) {
  const { workspaceId } = useWorkspace();
  return <TreeSection {...props} shownId={useShownNode(workspaceId)} />;
}

function ShownFavorites(props: Omit<Parameters<typeof FavoritesList>[0], "shownId">) {
  const { workspaceId } = useWorkspace();
  return <FavoritesList {...props} shownId={useShownNode(workspaceId)} />;
}

export function Sidebar({ actions: given, variant = "panel", scrollRef: outerScroll }: SidebarProps = {}) {
  const own = useSidebarActions();
  const actions = given ?? own;
  const { workspaceId, indexDoc, userDoc, access, info } = useWorkspace();
  const shell = useOptionalShell();
  const mode = useObservable(shell?.sidebar.mode ?? fallbackMode);
  const compact = useLabelsHidden(mode) && variant === "panel";
  const navRef = useRef<HTMLElement | null>(null);
  useLabelFade(navRef, mode);
  const navigate = useNavigate();
  // The address as far as the entries tell it (any page's alike): opening a page draws only the rows of the lists below.
  const path = useLocation({ select: (l) => entryPath(l.pathname, workspaceId) });
  const folder = useLocation({ select: (l) => folderOfSearch(l.search) });
  const settings = useIndexSettings(indexDoc);
  const inboxNode = useIndexNode(indexDoc, settings.inboxFolderId ?? null);
  const inboxId = inboxNode && inboxNode.kind === "folder" && !isInTrash(indexDoc, inboxNode.id) ? inboxNode.id : null;
  const inboxCount = useIndexPageCount(indexDoc, inboxId ?? "\u0000none");
  const favorites = useFavoriteIds(userDoc);
  const favoritesCollapsed = useSectionCollapsed(userDoc, "favorites");
  const foldersCollapsed = useSectionCollapsed(userDoc, "folders");
  const ownScroll = useRef<HTMLDivElement | null>(null);
  const scrollRef = variant === "page" && outerScroll ? outerScroll : ownScroll;
  const reason = access.readOnly ? readOnlyNotice(access.reason) : null;
  const paletteKeys = useShortcutDisplay("palette");
  const newPageKeys = useShortcutDisplay("new-page");
  const journalKeys = useShortcutDisplay("journal");
  const sidebarKeys = useShortcutDisplay("toggle-sidebar");

  const base = `/w/${workspaceId}`;
  const go = (to: string) => void navigate({ to, params: { workspaceId } } as never);
  const toggleSection = (name: string, collapsed: boolean) => setSectionCollapsed(userDoc, name, !collapsed);

  return (
    <nav
      ref={navRef}
      aria-label="Sidebar"
      className={cn("flex flex-col text-sidebar-foreground", variant === "panel" ? "h-full min-h-0 bg-sidebar" : "min-h-full")}
      data-mode={mode}
      data-variant={variant}
    >
      <div className="flex h-11 shrink-0 items-center gap-2 px-2">
        <WorkspaceSwitcher compact={compact} />
      </div>
      <div className="shrink-0 px-2">
        <Entry
          icon={<Search />}
          label="Search"
          keys={paletteKeys}
          compact={compact}
          current={path === `${base}/search`}
          onClick={() => (variant === "page" ? go("/w/$workspaceId/search") : openPalette())}
        />
        <Entry icon={<Plus />} label="New page" keys={newPageKeys} compact={compact} disabled={reason !== null} title={reason ?? undefined} onClick={() => actions.newPage()} />
        {inboxId ? (
          <Entry
            icon={<Inbox />}
            label="Inbox"
            compact={compact}
            current={path === base && folder === inboxId}
            onClick={() => void navigate({ to: "/w/$workspaceId", params: { workspaceId }, search: { folder: inboxId } })}
            extra={inboxCount > 0 ? <span className="pointer-events-none absolute right-2 text-xs text-muted-foreground">{inboxCount}</span> : null}
          />
        ) : null}
        <Entry
          icon={<CalendarDays />}
          label="Journals"
          compact={compact}
          current={path === `${base}/journals`}
          onClick={() => go("/w/$workspaceId/journals")}
          extra={
            <button
              type="button"
              title={journalKeys ? `Today's journal (${journalKeys})` : "Today's journal"}
              onClick={() => actions.openJournal()}
              className="absolute right-1 rounded-sm px-1.5 text-xs text-muted-foreground hover:bg-active hover:text-foreground"
            >
              Today ›
            </button>
          }
        />
        <Entry
          icon={<FileStack />}
          label="All pages"
          compact={compact}
          current={path === base && !folder}
          onClick={() => void navigate({ to: "/w/$workspaceId", params: { workspaceId }, search: {} })}
        />
        <Entry icon={<Network />} label="Graph" compact={compact} current={path === `${base}/graph`} onClick={() => go("/w/$workspaceId/graph")} />
        <Entry icon={<Bot />} label="Ask AI" compact={compact} current={path === `${base}/chat`} onClick={() => go("/w/$workspaceId/chat")} />
        <Entry
          icon={<LayoutTemplate />}
          label="Templates"
          compact={compact}
          current={path === `${base}/templates` || path.startsWith(`${base}/templates/`)}
          onClick={() => go("/w/$workspaceId/templates")}
        />
      </div>
      <div ref={variant === "panel" ? ownScroll : undefined} className={cn("px-2 pb-2", variant === "panel" && "min-h-0 flex-1 overflow-y-auto")}>
        {favorites.length > 0 ? (
          <section aria-label="Favorites">
            <SectionHeading label="Favorites" compact={compact} collapsed={favoritesCollapsed} onToggle={() => toggleSection("favorites", favoritesCollapsed)} />
            {favoritesCollapsed ? null : <ShownFavorites indexDoc={indexDoc} userDoc={userDoc} actions={actions} compact={compact} />}
          </section>
        ) : null}
        <section aria-label="Folders">
          <SectionHeading label="Folders" compact={compact} collapsed={foldersCollapsed} onToggle={() => toggleSection("folders", foldersCollapsed)}>
            <HeadingButton label="New canvas" icon={<PenTool />} reason={reason} onClick={() => actions.createCanvasUnder(null)} />
            <HeadingButton label="New database" icon={<Table />} reason={reason} onClick={() => actions.newDatabase()} />
            <HeadingButton label="New folder" icon={<FolderPlus />} reason={reason} onClick={() => actions.newFolder(null)} />
          </SectionHeading>
          {foldersCollapsed ? null : (
            <ShownTree
              indexDoc={indexDoc}
              userDoc={userDoc}
              actions={actions}
              compact={compact}
              renaming={shell?.renaming ?? fallbackRenaming}
              scrollRef={scrollRef}
            />
          )}
        </section>
      </div>
      <div className="shrink-0 border-t border-sidebar-border p-2">
        <AccessStatus compact={compact} />
        <AccountMenu compact={compact} />
        <Entry icon={<Trash2 />} label="Trash" compact={compact} current={path === `${base}/trash`} onClick={() => go("/w/$workspaceId/trash")} />
        <Entry icon={<Settings />} label="Settings" compact={compact} current={path.startsWith(`${base}/settings`)} onClick={() => go("/w/$workspaceId/settings")} />
        {shell && !shell.isMobile && variant === "panel" ? (
          <Entry
            icon={mode === "docked" ? <ChevronsLeft /> : <ChevronsRight />}
            label={mode === "docked" ? "Collapse sidebar" : "Keep sidebar open"}
            keys={sidebarKeys}
            compact={compact}
            onClick={shell.toggleSidebar}
          />
        ) : null}
      </div>
    </nav>
  );
}

/** The pin bar of the open workspace, for the shell to place (not on narrow layouts). */
export function WorkspacePinBar() {
  const actions = useSidebarActions();
  const { workspaceId, indexDoc, userDoc } = useWorkspace();
  const shownId = useShownNode(workspaceId);
  return <PinBar workspaceId={workspaceId} indexDoc={indexDoc} userDoc={userDoc} actions={actions} shownId={shownId} />;
}
