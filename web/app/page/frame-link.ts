// Links to a frame of a canvas in this workspace, as the application writes
// them: "/w/<workspace>/p/<page>?mode=canvas#canvas:<frame>".
import { parseCanvasAnchor } from "@/canvas/anchor";

export interface FrameLinkContext {
  workspaceId: string;
  /** The origins whose links are this application's. */
  origins: readonly string[];
  /** Whether the page exists and is not in the trash. */
  pageShown(pageId: string): boolean;
}

export function parseFrameLink(text: string, ctx: FrameLinkContext): { pageId: string; frameId: string } | null {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  // Custom schemes have an opaque origin in the URL parser: compare scheme and host.
  if (!ctx.origins.includes(`${url.protocol}//${url.host}`)) return null;
  const m = /^\/w\/([^/]+)\/p\/([^/]+)\/?$/.exec(url.pathname);
  if (!m) return null;
  let workspaceId: string;
  let pageId: string;
  try {
    workspaceId = decodeURIComponent(m[1]);
    pageId = decodeURIComponent(m[2]);
  } catch {
    return null;
  }
  if (workspaceId !== ctx.workspaceId) return null;
  const mode = url.searchParams.get("mode");
  if (mode !== null && mode !== "canvas") return null;
  const anchor = parseCanvasAnchor(url.hash);
  if (!anchor || anchor.blockId !== null) return null;
  return ctx.pageShown(pageId) ? { pageId, frameId: anchor.elementId } : null;
}
