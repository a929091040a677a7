// The page header's star: add to or remove from the user's favorites.
import { useSyncExternalStore } from "react";
import { Star } from "lucide-react";
import { userDocView } from "@/content/user-doc-view";
import { useWorkspace } from "@/app/workspace-provider";
import { PersonalToggleButton } from "./personal-toggle-button";
import { useSidebarActions } from "./use-sidebar-actions";

export function FavoriteButton({ nodeId }: { nodeId: string }) {
  const { userDoc } = useWorkspace();
  const actions = useSidebarActions();
  const r = userDocView(userDoc).isFavorite(nodeId);
  const on = useSyncExternalStore(r.subscribe, r.get, r.get);
  return (
    <PersonalToggleButton on={on} label={on ? "Remove from favorites" : "Add to favorites"} onToggle={() => actions.toggleFavorite(nodeId)}>
      <Star className={on ? "fill-current text-warning" : undefined} />
    </PersonalToggleButton>
  );
}
