// The actions a sidebar row offers from its "More actions" button and its
// context menu.
import type { ReactNode } from "react";
import type * as Y from "yjs";
import { isFavorite, isPinned } from "@/content/user-doc";
import type { IndexNode } from "@/content/index-doc";
import type { TreeActions } from "@/app/tree/types";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuSeparator, ContextMenuTrigger } from "@/app/kit/context-menu";
import { DropdownMenuItem, DropdownMenuSeparator } from "@/app/kit/dropdown-menu";

export interface MenuEntry {
  label: string;
  run(): void;
  destructive?: boolean;
}

export function nodeMenuEntries(node: IndexNode, actions: TreeActions, userDoc: Y.Doc, startRename: () => void): MenuEntry[][] {
  const first: MenuEntry[] = [];
  if (node.kind !== "database")
    first.push({ label: node.kind === "folder" ? "New page in folder" : "New page inside", run: () => void actions.newPage(node.id) });
  first.push({ label: "Rename", run: startRename });
  if (node.kind === "page") first.push({ label: "Duplicate", run: () => void actions.duplicate(node.id) });
  const second: MenuEntry[] = [
    { label: isFavorite(userDoc, node.id) ? "Remove from favorites" : "Add to favorites", run: () => actions.toggleFavorite(node.id) },
    { label: isPinned(userDoc, node.id) ? "Unpin from bottom bar" : "Pin to bottom bar", run: () => actions.togglePin(node.id) },
    { label: "Copy link", run: () => void actions.copyLink(node.id) },
  ];
  return [first, second, [{ label: "Move to trash", run: () => actions.trash(node.id), destructive: true }]];
}

export function DropdownEntries({ groups }: { groups: MenuEntry[][] }) {
  return (
    <>
      {groups.map((group, g) => (
        <div key={g} role="group">
          {g > 0 ? <DropdownMenuSeparator /> : null}
          {group.map((e) => (
            <DropdownMenuItem key={e.label} variant={e.destructive ? "destructive" : "default"} onSelect={() => e.run()}>
              {e.label}
            </DropdownMenuItem>
          ))}
        </div>
      ))}
    </>
  );
}

export function RowContextMenu({ groups, children }: { groups: () => MenuEntry[][]; children: ReactNode }) {
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>{children}</ContextMenuTrigger>
      <ContextMenuContent>
        {groups().map((group, g) => (
          <div key={g} role="group">
            {g > 0 ? <ContextMenuSeparator /> : null}
            {group.map((e) => (
              <ContextMenuItem key={e.label} onSelect={() => e.run()}>
                {e.label}
              </ContextMenuItem>
            ))}
          </div>
        ))}
      </ContextMenuContent>
    </ContextMenu>
  );
}
