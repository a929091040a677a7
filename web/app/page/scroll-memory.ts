// Scroll positions of pinned pages, kept until the application closes, and
// the one restore the pin bar asks for when it switches to a page.

const offsets = new Map<string, number>();
let pending: string | null = null;

const key = (workspaceId: string, pageId: string) => `${workspaceId}\u0000${pageId}`;

export function rememberScroll(workspaceId: string, pageId: string, offset: number): void {
  offsets.set(key(workspaceId, pageId), offset);
}

export function rememberedScroll(workspaceId: string, pageId: string): number | null {
  return offsets.get(key(workspaceId, pageId)) ?? null;
}

/** Called by the pin bar before it opens a pinned page. */
export function requestScrollRestore(workspaceId: string, pageId: string): void {
  pending = key(workspaceId, pageId);
}

/** The offset to restore for this page, once; null when no restore was asked for. */
export function takeScrollRestore(workspaceId: string, pageId: string): number | null {
  if (pending !== key(workspaceId, pageId)) return null;
  pending = null;
  return rememberedScroll(workspaceId, pageId);
}

/** Forgets a page's position once it is no longer pinned. */
export function forgetScroll(workspaceId: string, pageId: string): void {
  offsets.delete(key(workspaceId, pageId));
}
