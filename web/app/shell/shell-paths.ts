// Which screen of a workspace an address shows, as far as the shell cares.

const trim = (path: string) => (path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path);

/** The workspace home, the page list, search and settings (with or without a trailing slash). */
export function isTopLevelPath(pathname: string, workspaceId: string): boolean {
  const base = `/w/${workspaceId}`;
  const p = trim(pathname);
  return p === base || p === `${base}/pages` || p === `${base}/search` || p === `${base}/settings`;
}

export function isSettingsPath(pathname: string, workspaceId: string): boolean {
  const p = trim(pathname);
  const base = `/w/${workspaceId}/settings`;
  return p === base || p.startsWith(`${base}/`);
}

export function isChatPath(pathname: string, workspaceId: string): boolean {
  return trim(pathname) === `/w/${workspaceId}/chat`;
}

/** The page id of "/w/$workspaceId/p/$pageId", or null. */
export function pageIdOfPath(pathname: string, workspaceId: string): string | null {
  const prefix = `/w/${workspaceId}/p/`;
  if (!pathname.startsWith(prefix)) return null;
  const rest = trim(pathname.slice(prefix.length));
  return rest && !rest.includes("/") ? decodeURIComponent(rest) : null;
}
