// The frame around every screen of an open workspace: the sidebar, the main
// column with its banners, the "Ask AI" pane, the narrow window's navigation,
// the move dialog and the image viewer.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useLocation, useNavigate, useRouterState } from "@tanstack/react-router";
import { cn } from "@/app/kit/cn";
import { createObservable, useMediaQuery, useObservable } from "@/app/kit/observable";
import { isInTrash } from "@/content/index-doc";
import { useWorkspace } from "@/app/workspace-provider";
import { createAiPaneController } from "@/app/shell/ai-pane";
import { AiPaneView, AskAiButton } from "@/app/shell/ai-pane-view";
import { AccessBanner } from "@/app/shell/banners";
import { AccessLostDialog } from "@/accounts/workspace-admin/access-lost-dialog";
import { VerificationBanner } from "@/accounts/verification-banner";
import { EncryptionBanner } from "@/e2ee/approval-banner";
import { createImageViewerState, openImageViewer } from "@/app/shell/image-viewer/viewer-state";
import { ImageViewerHost } from "@/app/shell/image-viewer/image-viewer";
import { SIDEBAR_RAIL_WIDTH, SIDEBAR_WIDTH, SIDEBAR_WIDTH_KEY } from "@/app/shell/local-settings";
import { MobileNav, NewPageButton } from "@/app/shell/mobile-nav";
import { MoveDialog } from "@/app/shell/move-dialog";
import { ResizeHandle, useStoredWidth } from "@/app/shell/resize-handle";
import { NARROW_QUERY, ShellContext, useShell, type ShellContextValue } from "@/app/shell/shell-context";
import { isChatPath, isSettingsPath, pageIdOfPath } from "@/app/shell/shell-paths";
import { createSidebarController, type SidebarController } from "@/app/shell/sidebar-controller";
import { startDatabaseUpgrade } from "@/app/shell/database-upgrade";
import { useShellShortcuts } from "@/app/shell/shell-shortcuts";
import { PaletteDialog } from "@/app/palette/palette-dialog";
import { usePaletteKeys } from "@/app/palette/palette-keys";
import { WhatsNewOnUpdate } from "@/app/updates/whats-new-dialog";
import { UploadDialogsHost } from "@/sync/upload-workspace-dialog";
import { SignOutDialogHost } from "@/accounts/sign-out-dialog";
import { getIndexView } from "@/app/shell/index-view";
import { Sidebar, WorkspacePinBar } from "@/app/sidebar/sidebar";
import { CustomColorHost } from "@/app/sidebar/node-menu";
import { EncryptPagesHost } from "@/e2ee/encrypt-pages-host";
import { SealedFileViews } from "@/e2ee/sealed-file-views";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";

function ShellCustomColor() {
  return <CustomColorHost actions={useSidebarActions()} />;
}

export interface AppShellProps {
  children: ReactNode;
  /** Whether AI features are on for this device. */
  aiAvailable?: boolean;
  /** The chat panel in its pane form, for the page shown (or null), and whether that page is an encrypted one kept from it. */
  aiPanel: (props: { pageId: string | null; encryptedPage: boolean }) => ReactNode;
  /** The sidebar's content; the workspace's sidebar by default. */
  sidebar?: ReactNode;
}

const HOVER_OPEN_MS = 150;
const HOVER_CLOSE_MS = 200;

/** Opens the collapsed sidebar over the content while the pointer or focus is in it. */
function useHoverExpansion(sidebar: SidebarController) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const clear = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clear, []);
  return {
    enter() {
      clear();
      timer.current = setTimeout(() => sidebar.hoverExpand(), HOVER_OPEN_MS);
    },
    focus() {
      clear();
      sidebar.hoverExpand();
    },
    leave(el: HTMLElement) {
      clear();
      timer.current = setTimeout(() => {
        // Focus inside, or a menu opened from it, keeps it open.
        if (el.contains(document.activeElement) || document.querySelector("[data-radix-menu-content][data-state=open]")) return;
        sidebar.hoverCollapse();
      }, HOVER_CLOSE_MS);
    },
  };
}

/**
 * How the sidebar panel moves between the rail and its full width: by its
 * clip, over content laid out once at the full width, so no frame of the
 * motion lays anything out. Closing keeps the full width until the clip has
 * reached the rail. A panel that starts open does not move. A drag of the
 * edge changes the width itself and is not animated.
 */
function usePanelMotion(open: boolean): { className: string | undefined; closing: boolean; onAnimationEnd(): void } {
  const [motion, setMotion] = useState<{ open: boolean; moved: boolean; closing: boolean }>({ open, moved: false, closing: false });
  let current = motion;
  if (motion.open !== open) {
    current = { open, moved: true, closing: !open };
    setMotion(current);
  }
  return {
    className: !current.moved ? undefined : current.open ? "sidebar-reveal" : current.closing ? "sidebar-conceal" : undefined,
    closing: current.closing,
    onAnimationEnd: () => setMotion((m) => (m.closing ? { ...m, closing: false } : m)),
  };
}

function SidebarSlot({ children }: { children: ReactNode }) {
  const { sidebar, moving, renaming } = useShell();
  const mode = useObservable(sidebar.mode);
  const movingId = useObservable(moving);
  const renamingId = useObservable(renaming);
  const [width, setWidth] = useStoredWidth(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH);
  const hover = useHoverExpansion(sidebar);
  // A move or a rename holds the sidebar open.
  const held = movingId !== null || renamingId !== null;
  const docked = mode === "docked";
  const overlay = !docked && (mode === "hover-expanded" || held);
  const motion = usePanelMotion(docked || overlay);
  return (
    // The slot changes its width in one step: animating it would lay the whole
    // main column out again on every frame. The panel inside, placed over the
    // slot, opens and closes by its clip instead (see `usePanelMotion`).
    <div
      className="relative h-full shrink-0 border-r border-sidebar-border"
      style={{ width: docked ? width : SIDEBAR_RAIL_WIDTH }}
      data-testid="sidebar-slot"
      data-mode={mode}
      onPointerEnter={() => hover.enter()}
      onPointerLeave={(e) => hover.leave(e.currentTarget)}
      onFocus={() => hover.focus()}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) hover.leave(e.currentTarget);
      }}
    >
      <div
        className={cn("absolute inset-y-0 left-0 z-30 overflow-hidden", overlay && "shadow-(--shadow-popover)", motion.className)}
        style={{ width: docked || overlay || motion.closing ? width : SIDEBAR_RAIL_WIDTH, ["--sidebar-rail" as string]: `${SIDEBAR_RAIL_WIDTH}px` }}
        data-testid="sidebar-panel"
        onAnimationEnd={motion.onAnimationEnd}
      >
        {children}
      </div>
      {/* Always there, hidden on the rail: adding or removing it restyles the
          whole sidebar before it (its last-child state changes). */}
      <ResizeHandle
        label="Resize sidebar"
        width={width}
        range={SIDEBAR_WIDTH}
        direction={1}
        onWidth={setWidth}
        className="-right-0.75"
        hidden={!docked}
      />
    </div>
  );
}

/** The page shown when it may be handed to the chat (a page outside the trash that is not encrypted), and whether it is kept out for being encrypted. */
function useChatPage(): { pageId: string | null; encryptedPage: boolean } {
  const { indexDoc, workspaceId } = useWorkspace();
  const { pathname } = useLocation();
  const id = pageIdOfPath(pathname, workspaceId);
  const node = id ? getIndexView(indexDoc).node(id) : null;
  if (!node || node.kind !== "page" || isInTrash(indexDoc, node.id)) return { pageId: null, encryptedPage: false };
  return node.encrypted ? { pageId: null, encryptedPage: true } : { pageId: node.id, encryptedPage: false };
}

/** Closes the image viewer on every change of address. */
function ViewerCloser({ viewer }: { viewer: ReturnType<typeof createImageViewerState> }) {
  const address = useRouterState({ select: (s) => s.location.href });
  useEffect(() => viewer.set(null), [viewer, address]);
  return null;
}

/** The "Ask AI" pane and its button, which follow the address (hidden on the chat screen, the page shown handed to the chat). */
function ShellPane({ parts, aiAvailable, aiPanel, isMobile }: Pick<AppShellProps, "aiPanel"> & { parts: Pick<ShellContextValue, "aiPane">; aiAvailable: boolean; isMobile: boolean }) {
  const { workspaceId } = useWorkspace();
  const { pathname } = useLocation();
  const paneOpen = useObservable(parts.aiPane.open);
  const chatPage = useChatPage();
  const onChat = isChatPath(pathname, workspaceId);
  const onSettings = isSettingsPath(pathname, workspaceId);
  return (
    <>
      {onChat ? null : <AiPaneView pane={parts.aiPane} narrow={isMobile} panel={aiPanel(chatPage)} />}
      {!paneOpen && aiAvailable && !onChat && !onSettings && !isMobile ? <AskAiButton onOpen={parts.aiPane.openPane} /> : null}
    </>
  );
}

export function AppShell({ children, aiAvailable = false, aiPanel, sidebar: sidebarContent }: AppShellProps) {
  const { workspaceId, docs, indexDoc, userId, access, info } = useWorkspace();
  const isMobile = useMediaQuery(NARROW_QUERY);
  const navigate = useNavigate();
  const parts = useMemo(
    () => ({
      sidebar: createSidebarController(),
      renaming: createObservable<string | null>(null),
      moving: createObservable<string | null>(null),
      aiPane: createAiPaneController(),
      imageViewer: createImageViewerState(),
    }),
    [],
  );

  // A selection never carries over to another workspace.
  useEffect(() => parts.aiPane.clearSelection(), [parts, workspaceId]);
  useEffect(() => () => parts.imageViewer.set(null), [parts]);
  const onServer = info.server === true;
  useEffect(() => startDatabaseUpgrade({ docs, indexDoc, userId, access, onServer }), [docs, indexDoc, userId, access, onServer]);

  const value = useMemo<ShellContextValue>(
    () => ({
      isMobile,
      ...parts,
      aiAvailable,
      toggleSidebar: () => {
        if (isMobile) void navigate({ to: "/w/$workspaceId/pages", params: { workspaceId } });
        else parts.sidebar.toggle();
      },
      openImageViewer: (request) => openImageViewer(parts.imageViewer, request),
      closeImageViewer: () => parts.imageViewer.set(null),
    }),
    [aiAvailable, isMobile, navigate, parts, workspaceId],
  );

  useShellShortcuts(value);
  usePaletteKeys();
  return (
    <ShellContext.Provider value={value}>
      <div className="flex h-full min-h-0 w-full overflow-hidden" data-testid="app-shell" data-layout={isMobile ? "narrow" : "wide"}>
        {isMobile ? null : <SidebarSlot>{sidebarContent ?? <Sidebar />}</SidebarSlot>}
        <div className="flex min-w-0 flex-1 flex-col">
          <AccessBanner />
          <AccessLostDialog />
          <VerificationBanner />
          <EncryptionBanner />
          <main id="main" className="relative min-h-0 flex-1">
            {children}
            {isMobile ? null : <WorkspacePinBar />}
          </main>
        </div>
        <ShellPane parts={parts} aiAvailable={aiAvailable} aiPanel={aiPanel} isMobile={isMobile} />
      </div>
      <ViewerCloser viewer={parts.imageViewer} />
      {isMobile ? (
        <>
          <MobileNav />
          <NewPageButton />
        </>
      ) : null}
      <MoveDialog />
      <PaletteDialog />
      <ShellCustomColor />
      <EncryptPagesHost />
      <SealedFileViews />
      <WhatsNewOnUpdate />
      <ImageViewerHost />
      <UploadDialogsHost />
      <SignOutDialogHost />
    </ShellContext.Provider>
  );
}
