// The upload state of a stored cover or page icon in a syncing workspace:
// the same badge as a picture in the page, read from the workspace's queue.
import { useContext, useEffect, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { FileStatusBadge, type FileUploadStatus } from "@/app/kit/file-status-badge";
import { useServerInfo } from "@/app/server-info-query";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { parseBlobRef } from "@/store/blob-ref";
import { syncedFileLimit } from "@/store/blob-server";
import { uploadInfo } from "@/sync/uploads/synced-files";

/** The badge status of a file by the queue's state (`null` outside a syncing workspace). */
export function useStoredFileUpload(src: string | null | undefined): { status: FileUploadStatus; retry(): void } | null {
  const files = useContext(WorkspaceFilesContext);
  const limit = syncedFileLimit(useServerInfo().data ?? null);
  const hash = src ? (parseBlobRef(src)?.hash ?? null) : null;
  const queue = files?.uploads ?? null;
  const [status, setStatus] = useState<FileUploadStatus>({ state: "none" });
  useEffect(() => {
    setStatus({ state: "none" });
    if (!queue || !hash) return;
    return queue.watchUpload(hash, (state) => {
      const info = uploadInfo(state, limit);
      setStatus(info === "none" ? { state: "none" } : (info as FileUploadStatus));
    });
  }, [queue, hash, limit]);
  if (!queue || !hash) return null;
  return { status, retry: () => void queue.retryNow(hash).catch(() => {}) };
}

export function StoredFileBadge({ src, compact, className }: { src: string | null | undefined; compact?: boolean; className?: string }) {
  const upload = useStoredFileUpload(src);
  const workspaceId = useContext(WorkspaceFilesContext)?.uploads.workspaceId ?? "";
  const navigate = useNavigate();
  if (!upload) return null;
  return (
    <FileStatusBadge
      status={upload.status}
      compact={compact}
      className={className}
      onRetry={upload.retry}
      onOpenSettings={() => void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId, page: "sync" } })}
    />
  );
}
