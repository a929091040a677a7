// The page's buttons in the top bar: favorite, pin and the "Page actions" menu.
import { useState } from "react";
import { MoreHorizontal } from "lucide-react";
import { Button } from "@/app/kit/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import { useWorkspace } from "@/app/workspace-provider";
import { useOptionalShell } from "@/app/shell/shell-context";
import { useIndexNode } from "@/app/shell/use-index-view";
import { FavoriteButton } from "@/app/sidebar/favorite-button";
import { NodeDropdownEntries } from "@/app/sidebar/node-menu";
import { PinButton } from "@/app/sidebar/pin-button";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";

export function PageActions({ pageId }: { pageId: string }) {
  const { indexDoc } = useWorkspace();
  const shell = useOptionalShell();
  const actions = useSidebarActions();
  const node = useIndexNode(indexDoc, pageId);
  const [open, setOpen] = useState(false);
  return (
    <>
      <FavoriteButton nodeId={pageId} />
      {shell?.isMobile ? null : <PinButton nodeId={pageId} />}
      {node ? (
        <DropdownMenu open={open} onOpenChange={setOpen}>
          <DropdownMenuTrigger asChild>
            <Button variant="ghost" size="icon" aria-label="Page actions" title="Page actions">
              <MoreHorizontal />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <NodeDropdownEntries node={node} actions={actions} surface="page" />
          </DropdownMenuContent>
        </DropdownMenu>
      ) : null}
    </>
  );
}
