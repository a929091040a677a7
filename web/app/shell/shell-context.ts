// What the shell gives the screens inside it.
import { createContext, useContext } from "react";
import type { Observable } from "@/app/kit/observable";
import type { SidebarController } from "@/app/shell/sidebar-controller";
import type { AiPaneController } from "@/app/shell/ai-pane";
import type { ImageViewerRequest, ImageViewerState } from "@/app/shell/image-viewer/viewer-state";

export interface ShellContextValue {
  /** True while the window is at most 767 pixels wide. */
  isMobile: boolean;
  sidebar: SidebarController;
  toggleSidebar(): void;
  /** The node being renamed in the sidebar, or null. */
  renaming: Observable<string | null>;
  /** The node the move dialog is for, or null. */
  moving: Observable<string | null>;
  aiPane: AiPaneController;
  /** Whether AI features are available (the AI mode is not "off"). */
  aiAvailable: boolean;
  imageViewer: ImageViewerState;
  openImageViewer(request: ImageViewerRequest): void;
  closeImageViewer(): void;
}

export const ShellContext = createContext<ShellContextValue | null>(null);

export function useShell(): ShellContextValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error("useShell must be used within the AppShell");
  return value;
}

/** The shell context, or null outside the shell (row peeks and tests). */
export function useOptionalShell(): ShellContextValue | null {
  return useContext(ShellContext);
}

export const NARROW_QUERY = "(max-width: 767px)";
