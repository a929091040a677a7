// The application shortcuts the shell runs: pinned tabs, new page, today's
// journal, the sidebar, full width, the theme, "Move to…" and page ↔ canvas.
import { useEffect, useRef } from "react";
import { useRouter } from "@tanstack/react-router";
import { getNode, isInTrash } from "@/content/index-doc";
import { useTheme, type Theme } from "@/app/kit/theme";
import { useWorkspace } from "@/app/workspace-provider";
import { getShortcuts, handleShellKey } from "@/app/shortcuts";
import { pageIdOfPath } from "@/app/shell/shell-paths";
import { shownNodeOfPath } from "@/app/sidebar/shown-node";
import { openPinDigit, usePinnedIds } from "@/app/sidebar/pin-bar";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import type { ShellContextValue } from "@/app/shell/shell-context";

const NEXT_THEME: Record<Theme, Theme> = { light: "dark", dark: "system", system: "light" };

export function useShellShortcuts(shell: ShellContextValue) {
  const { workspaceId, indexDoc, userDoc } = useWorkspace();
  const actions = useSidebarActions();
  const { theme, setTheme } = useTheme();
  // The address is read when a key comes: the shell is not drawn again for every page opened.
  const router = useRouter();
  const pins = usePinnedIds(indexDoc, userDoc);
  const latest = useRef({ actions, theme, setTheme, pins, shell });
  latest.current = { actions, theme, setTheme, pins, shell };

  useEffect(() => {
    const shortcuts = getShortcuts();
    const onKey = (event: KeyboardEvent) => {
      const { actions, theme, setTheme, pins, shell } = latest.current;
      const { pathname, search } = router.state.location;
      const pageId = pageIdOfPath(pathname, workspaceId);
      const page = pageId ? getNode(indexDoc, pageId) : null;
      const livePage = page && page.kind === "page" && !isInTrash(indexDoc, page.id) ? page : null;
      const folder = (search as { folder?: unknown }).folder;
      handleShellKey(event, {
        shortcuts,
        narrow: shell.isMobile,
        openPinDigit: (digit) => openPinDigit(workspaceId, pins, digit, actions),
        actions: {
          "new-page": () => (actions.newPage(), true),
          journal: () => (actions.openJournal(), true),
          "toggle-sidebar": () => (shell.toggleSidebar(), true),
          "full-width": () => {
            if (!livePage) return false;
            actions.setFullWidth(livePage.id, !livePage.fullWidth);
            return true;
          },
          "cycle-theme": () => (setTheme(NEXT_THEME[theme]), true),
          "move-to": () => {
            if (document.activeElement?.closest("[role=dialog]")) return false;
            const id = shownNodeOfPath(pathname, workspaceId) ?? (typeof folder === "string" ? folder : null);
            const node = id ? getNode(indexDoc, id) : null;
            if (!node || isInTrash(indexDoc, node.id) || node.journalDate) return false;
            shell.moving.set(node.id);
            return true;
          },
          "page-canvas": () => {
            if (!livePage) return false;
            const shown = search && (search as { mode?: unknown }).mode;
            const mode = shown === "canvas" || shown === "page" ? shown : (livePage.mode ?? "page");
            actions.setPageMode(livePage.id, mode === "canvas" ? null : "canvas");
            return true;
          },
        },
      });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [indexDoc, router, workspaceId]);
}
