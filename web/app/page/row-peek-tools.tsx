// A database row seen in the peek: who else is on the row's page, and its pin.
import { useSession } from "@/accounts/session";
import { useMemberNames } from "@/accounts/workspace-admin/queries";
import { PresenceAvatars } from "@/app/kit/presence-avatars";
import { useOptionalShell } from "@/app/shell/shell-context";
import { PinButton } from "@/app/sidebar/pin-button";
import { useWorkspace } from "@/app/workspace-provider";
import { usePagePresence } from "@/sync/use-page-presence";

/** Presence on a row's page document, as the page screen has it for pages. */
export function useRowPresence(rowId: string) {
  const { workspaceId, userId, sync } = useWorkspace();
  const { session } = useSession();
  const names = useMemberNames(workspaceId, sync !== null);
  return usePagePresence(sync, workspaceId, rowId, userId, session?.user.name || null, names);
}

/** The peek's top line for one row: the people present on it and the pin (not on narrow layouts). */
export function RowPeekTools({ rowId }: { rowId: string }) {
  const shell = useOptionalShell();
  const { people } = useRowPresence(rowId);
  return (
    <>
      <PresenceAvatars people={people} className="mr-1" />
      {shell?.isMobile ? null : <PinButton nodeId={rowId} />}
    </>
  );
}

export const rowPeekTools = (rowId: string) => <RowPeekTools key={rowId} rowId={rowId} />;
