// The page header's star: add to or remove from the user's favorites.
import { useSyncExternalStore } from "react";
import { Star } from "lucide-react";
import { userDocView } from "@/content/user-doc-view";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import { useSidebarActions } from "./use-sidebar-actions";

export function FavoriteButton({ nodeId }: { nodeId: string }) {
  const { userDoc, access } = useWorkspace();
  const actions = useSidebarActions();
  const r = userDocView(userDoc).isFavorite(nodeId);
  const on = useSyncExternalStore(r.subscribe, r.get, r.get);
  const label = on ? "Remove from favorites" : "Add to favorites";
  // A viewer keeps personal favorites; other read-only workspaces refuse.
  const refused = access.readOnly && access.reason !== "viewer" ? readOnlyNotice(access.reason) : null;
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={label}
      aria-pressed={on}
      title={refused ?? label}
      disabled={refused !== null}
      onClick={() => actions.toggleFavorite(nodeId)}
    >
      <Star className={on ? "fill-current text-warning" : undefined} />
    </Button>
  );
}
