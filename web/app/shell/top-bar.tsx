// The top bar every workspace screen shows above its content.
import type { ReactNode } from "react";
import { useCanGoBack, useLocation, useNavigate, useRouter } from "@tanstack/react-router";
import { ChevronLeft } from "lucide-react";
import { Button } from "@/app/kit/button";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { useOptionalShell } from "@/app/shell/shell-context";
import { isTopLevelPath } from "@/app/shell/shell-paths";
import { SaveIndicator, useSaveStatus } from "@/app/shell/save-status";

export interface TopBarProps {
  leading?: ReactNode;
  title?: ReactNode;
  presence?: ReactNode;
  actions?: ReactNode;
  /** Replaces what the narrow layout's back button does. */
  onBack?: () => void;
}

function BackButton({ workspaceId, onBack: custom }: { workspaceId: string; onBack?: () => void }) {
  const router = useRouter();
  const navigate = useNavigate();
  const canGoBack = useCanGoBack();
  const onBack = () => {
    if (custom) custom();
    else if (canGoBack) router.history.back();
    else void navigate({ to: "/w/$workspaceId/pages", params: { workspaceId }, replace: true });
  };
  return (
    <Button variant="ghost" size="icon" aria-label="Back" onClick={onBack}>
      <ChevronLeft />
    </Button>
  );
}

export function TopBar({ leading, title, presence, actions, onBack }: TopBarProps) {
  const { workspaceId, docs } = useWorkspace();
  const { store } = useStore();
  const shell = useOptionalShell();
  const { pathname } = useLocation();
  const status = useSaveStatus(docs.saveStatus, store);
  const narrow = shell?.isMobile ?? false;
  const showBack = narrow && !isTopLevelPath(pathname, workspaceId);
  const indicatorShown = status !== "saved";
  if (narrow && !showBack && !leading && !title && !presence && !actions && !indicatorShown) return null;
  return (
    <header className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="top-bar">
      {showBack ? <BackButton workspaceId={workspaceId} onBack={onBack} /> : null}
      {leading}
      <div className="flex min-w-0 flex-1 items-center gap-2 truncate text-sm">{title}</div>
      {presence}
      <SaveIndicator status={status} />
      {actions ? <div className="flex shrink-0 items-center gap-1">{actions}</div> : null}
    </header>
  );
}
