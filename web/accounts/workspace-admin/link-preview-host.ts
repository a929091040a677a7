// Link previews for bookmark cards, fetched through the workspace's server:
// the page's title and description, its image and icon stored as files.
import { useMemo } from "react";
import type { LinkPreviewHost } from "@/editor/hostCallbacks";
import { toast } from "@/app/kit/toaster";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { storePicture, useStoreFiles } from "@/app/page/blob-image";
import { getNode } from "@/content/index-doc";
import { WorkspaceRequestError } from "@/accounts/server";
import { useSession } from "@/accounts/session";
import { fetchLinkPreview, fetchPreviewImage, type LinkPreviewReply } from "@/accounts/workspace-admin/requests";
import { useServerWorkspaces } from "@/accounts/workspace-admin/queries";

export const PREVIEW_IMAGE_SIDE = 1200;
export const PREVIEW_ICON_SIDE = 64;
export const RATE_LIMITED_NOTICE = "Too many previews, try again in a minute";

export interface LinkPreviewDeps {
  fetchPreview(url: string, signal: AbortSignal): Promise<LinkPreviewReply>;
  fetchImage(token: string, signal: AbortSignal): Promise<Blob>;
  /** Scales a picture to `maxSide` and stores it; resolves with its hash. */
  storePicture(image: Blob, maxSide: number): Promise<string>;
  notify(text: string): void;
}

/** The preview host: every failure, and an aborted fetch, gives null; a failed image or icon alone is null. */
export function makeLinkPreviewHost(deps: LinkPreviewDeps): LinkPreviewHost {
  const picture = async (part: { token: string } | null | undefined, side: number, signal: AbortSignal) => {
    if (!part?.token) return null;
    try {
      const image = await deps.fetchImage(part.token, signal);
      if (signal.aborted) return null;
      return `blob:${await deps.storePicture(image, side)}`;
    } catch {
      return null;
    }
  };
  return {
    async fetch(url, signal) {
      let reply: LinkPreviewReply;
      try {
        reply = await deps.fetchPreview(url, signal);
      } catch (err) {
        if (!signal.aborted && err instanceof WorkspaceRequestError && err.code === "RATE_LIMITED") deps.notify(RATE_LIMITED_NOTICE);
        return null;
      }
      if (signal.aborted) return null;
      const [image, favicon] = await Promise.all([picture(reply.image, PREVIEW_IMAGE_SIDE, signal), picture(reply.icon, PREVIEW_ICON_SIDE, signal)]);
      if (signal.aborted) return null;
      return { title: reply.title || reply.siteName || null, description: reply.description || null, image, favicon };
    },
  };
}

/** Whether a server workspace (null: none) has link previews: its server offers them and the workspace has them on. */
export function useLinkPreviewsOn(serverWorkspaceId: string | null): boolean {
  const { session } = useSession();
  const server = useServerInfo().data ?? null;
  const list = useServerWorkspaces(serverWorkspaceId !== null ? (session?.user.id ?? null) : null);
  const on = list.data?.find((w) => w.id === serverWorkspaceId)?.linkPreviews === true;
  return serverWorkspaceId !== null && server?.features?.linkPreviews === true && on;
}

/**
 * The page's preview host, when previews are available: a server workspace
 * whose server offers them and which has them on, a user who is not a
 * viewer, and a page that is not encrypted.
 */
export function useLinkPreviewHost(pageId: string): LinkPreviewHost | undefined {
  const { workspaceId, info, access, indexDoc } = useWorkspace();
  const files = useStoreFiles();
  const encrypted = getNode(indexDoc, pageId)?.encrypted === true;
  const available = useLinkPreviewsOn(info.server === true ? workspaceId : null) && access.reason !== "viewer" && !access.readOnly && !encrypted;
  return useMemo(
    () =>
      available
        ? makeLinkPreviewHost({
            fetchPreview: (url, signal) => fetchLinkPreview(workspaceId, url, signal),
            fetchImage: (token, signal) => fetchPreviewImage(workspaceId, token, signal),
            storePicture: (image, side) => storePicture(files, image, side),
            notify: (text) => toast(text, { id: "link-preview-limit" }),
          })
        : undefined,
    [available, files, workspaceId],
  );
}
