// Banners at the top of the main column.
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { useIndexSettings } from "@/app/shell/use-index-view";
import { removedByUser } from "@/store/local-data";

export const ACCESS_LOST_REOPEN_EVENT = "norvane:access-lost-reopen";

export function AccessBanner() {
  const { access, info, indexDoc, workspaceId } = useWorkspace();
  const settings = useIndexSettings(indexDoc);
  // A workspace on its way out of this device (left, deleted, removed) shows no banner.
  const goingAway = removedByUser.hasWorkspace(workspaceId) || (info.accountId !== undefined && removedByUser.hasAccount(info.accountId));
  if (access.reason !== "removed" || goingAway) return null;
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 border-b border-border bg-warning/10 px-4 py-2 text-sm">
      <span className="min-w-0 flex-1">
        You no longer have access to {info.name || settings.name}. This copy is read-only.
      </span>
      <Button variant="secondary" size="sm" onClick={() => window.dispatchEvent(new Event(ACCESS_LOST_REOPEN_EVENT))}>
        Review
      </Button>
    </div>
  );
}
