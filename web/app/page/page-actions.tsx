// The page's buttons in the top bar: favourite and pin.
import { Pin, PinOff, Star } from "lucide-react";
import { isFavorite, isPinned, toggleFavorite, togglePin } from "@/content/user-doc";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { useDocVersion } from "@/app/use-doc-version";
import { useWorkspace } from "@/app/workspace-provider";
import { disabledFor } from "@/app/workspace-access";
import { useOptionalShell } from "@/app/shell/shell-context";

export function PageActions({ pageId }: { pageId: string }) {
  const { userDoc, access } = useWorkspace();
  const shell = useOptionalShell();
  useDocVersion(userDoc);
  const favorite = isFavorite(userDoc, pageId);
  const pinned = isPinned(userDoc, pageId);
  // Viewers keep their own favourites; other read-only states do not.
  const favoriteLock = access.reason === "viewer" ? null : access.reason;
  return (
    <>
      <Button
        variant="ghost"
        size="icon"
        aria-label={favorite ? "Remove from favorites" : "Add to favorites"}
        title={favorite ? "Remove from favorites" : "Add to favorites"}
        {...disabledFor(favoriteLock)}
        onClick={() => toggleFavorite(userDoc, pageId)}
      >
        <Star className={cn(favorite && "fill-current text-amber-500")} />
      </Button>
      {shell?.isMobile ? null : (
        <Button
          variant="ghost"
          size="icon"
          aria-label={pinned ? "Unpin from bottom bar" : "Pin to bottom bar"}
          title={pinned ? "Unpin from bottom bar" : "Pin to bottom bar"}
          onClick={() => togglePin(userDoc, pageId)}
        >
          {pinned ? <PinOff /> : <Pin />}
        </Button>
      )}
    </>
  );
}
