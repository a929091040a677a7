// A listing's view settings, kept per workspace and folder on this device.
import { useCallback, useState } from "react";
import { parseView, serializeView, viewKey, type ListingView } from "./listing-model";

function read(key: string): ListingView {
  try {
    return parseView(window.localStorage.getItem(key));
  } catch {
    return parseView(null);
  }
}

export function useListingView(workspaceId: string, folderId: string | null): [ListingView, (change: Partial<ListingView>) => void] {
  const key = viewKey(workspaceId, folderId);
  const [state, setState] = useState(() => ({ key, view: read(key) }));
  const view = state.key === key ? state.view : read(key);
  const set = useCallback(
    (change: Partial<ListingView>) => {
      const next = { ...(state.key === key ? state.view : read(key)), ...change };
      try {
        window.localStorage.setItem(key, serializeView(next));
      } catch {
        // The choice holds for this visit.
      }
      setState({ key, view: next });
    },
    [key, state],
  );
  return [view, set];
}
