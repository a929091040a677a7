// Which page, database or folder listing the address shows.
import { useLocation } from "@tanstack/react-router";
import { pageIdOfPath } from "@/app/shell/shell-paths";

/** The page or database an address shows (not a database's row template), or null. */
export function shownNodeOfPath(pathname: string, workspaceId: string): string | null {
  const page = pageIdOfPath(pathname, workspaceId);
  if (page) return page;
  const prefix = `/w/${workspaceId}/d/`;
  if (!pathname.startsWith(prefix)) return null;
  const rest = pathname.slice(prefix.length).replace(/\/$/, "");
  return rest && !rest.includes("/") ? decodeURIComponent(rest) : null;
}

/** The folder a folder listing's address names in its search, if any. */
export function folderOfSearch(search: unknown): string | undefined {
  const folder = (search as { folder?: unknown }).folder;
  return typeof folder === "string" ? folder : undefined;
}

/** The shown page or database, else the folder of a folder listing, else null. */
export function useShownNode(workspaceId: string): string | null {
  return useLocation({ select: ({ pathname, search }) => shownNodeOfPath(pathname, workspaceId) ?? (folderOfSearch(search) || null) });
}
