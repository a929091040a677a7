// The link preview of a shared address: fetched through the chosen server
// workspace while the sheet is open; saving takes it when it arrived within
// 3 s of the start, else goes on with the shared title.
import { useEffect, useMemo, useRef } from "react";
import type { LinkPreviewData, LinkPreviewHost } from "@/editor/hostCallbacks";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { storePicture, useStoreFiles } from "@/app/page/blob-image";
import type { WorkspaceRecord } from "@/app/workspace-registry";
import { makeLinkPreviewHost, useLinkPreviewsOn } from "@/accounts/workspace-admin/link-preview-host";
import { fetchLinkPreview, fetchPreviewImage } from "@/accounts/workspace-admin/requests";
import { queueFiles } from "@/sync/uploads/queue-referenced";
import type { QueueStore } from "@/sync/uploads/blob-upload-queue";

export const SHARE_PREVIEW_MS = 3000;

export interface PendingPreview {
  /** The preview when it arrived within the limit from the start (waiting for the rest of it), else null. */
  result(): Promise<LinkPreviewData | null>;
  cancel(): void;
}

export function startPreview(host: LinkPreviewHost, url: string, limit = SHARE_PREVIEW_MS, now: () => number = () => performance.now()): PendingPreview {
  const controller = new AbortController();
  const started = now();
  let value: LinkPreviewData | null | undefined;
  const fetched = host.fetch(url, controller.signal).then(
    (data) => (value = controller.signal.aborted ? null : (data ?? null)),
    () => (value = null),
  );
  return {
    result() {
      if (value !== undefined) return Promise.resolve(value);
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          controller.abort();
          resolve(null);
        }, Math.max(0, started + limit - now()));
        void fetched.then(() => {
          clearTimeout(timer);
          resolve(value ?? null);
        });
      });
    },
    cancel: () => controller.abort(),
  };
}

/**
 * The preview host for a chosen workspace: a server workspace with previews
 * on, written to by this user here. Its pictures are stored on this device
 * and queued for the workspace's upload.
 */
function useSharePreviewHost(record: WorkspaceRecord | null, readOnly: boolean): LinkPreviewHost | undefined {
  const { store, ctx } = useStore();
  const files = useStoreFiles();
  const workspaceId = record?.server === true ? record.id : null;
  const available = useLinkPreviewsOn(workspaceId) && record?.role !== "viewer" && !readOnly;
  const storeId = ctx?.storeId ?? null;
  return useMemo(() => {
    if (!available || workspaceId === null) return undefined;
    return makeLinkPreviewHost({
      fetchPreview: (url, signal) => fetchLinkPreview(workspaceId, url, signal),
      fetchImage: (token, signal) => fetchPreviewImage(workspaceId, token, signal),
      storePicture: async (image, side) => {
        const hash = await storePicture(files, image, side);
        // The workspace's queue picks stored files up again on its own when this fails.
        await queueFiles(store as unknown as QueueStore, workspaceId, [hash], storeId).catch(() => {});
        return hash;
      },
      notify: (text) => toast(text, { id: "link-preview-limit" }),
    });
  }, [available, files, store, storeId, workspaceId]);
}

/** Fetches the preview of `url` for the chosen workspace; the answer gives what arrived in time (null: none). */
export function useSharePreview(record: WorkspaceRecord | null, readOnly: boolean, url: string | null): () => Promise<LinkPreviewData | null> {
  const host = useSharePreviewHost(record, readOnly);
  const pending = useRef<PendingPreview | null>(null);
  useEffect(() => {
    if (!host || !url) return;
    const preview = startPreview(host, url);
    pending.current = preview;
    return () => {
      preview.cancel();
      if (pending.current === preview) pending.current = null;
    };
  }, [host, url]);
  return () => pending.current?.result() ?? Promise.resolve(null);
}
