// Settings → Storage → Files, the server's part: the workspace's files on the
// server, page by page, and "Delete now" for owners and admins.
import { useEffect, useState } from "react";
import { useInfiniteQuery } from "@tanstack/react-query";
import { FileIcon, Loader2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { toast } from "@/app/kit/toaster";
import { pageLocale } from "@/app/format/locale";
import { formatFileSize } from "@/app/format/file-size";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { useServerInfo } from "@/app/server-info-query";
import { useSession } from "@/accounts/session";
import { downloadBlobFromServer } from "@/store/blob-server";
import { loadBlobForView } from "@/store/blob-view";
import { SettingsRow } from "@/settings/layout";
import { deleteFailureText, fileUseText, serverSummaryText, shortDate } from "@/settings/files-text";
import { fileKindName } from "@/sync/uploads/blob-failures-logic";
import { deleteServerFile, listServerFiles, type ServerFile } from "@/sync/uploads/server-files";

/** Whether the Storage page shows the server's files: a server workspace that may sync, signed in, on a server with users. */
export function useShowsServerFiles(): boolean {
  const { info, access } = useWorkspace();
  const { session } = useSession();
  const hasUsers = useServerInfo().data?.hasUsers === true;
  return info.server === true && access.syncEnabled && !!session && hasUsers;
}

function Thumbnail({ workspaceId, file }: { workspaceId: string; file: ServerFile }) {
  const { store } = useStore();
  const [url, setUrl] = useState<string | null>(null);
  const image = file.mime.startsWith("image/");
  useEffect(() => {
    if (!image) return;
    // Shown from this device's copy, else straight from the server (not kept).
    const files = store as unknown as { getBlob(hash: string): Promise<Blob | null> };
    const view = loadBlobForView(`blob:${file.hash}`, {
      source: { retries: false, load: async (hash) => (await files.getBlob(hash)) ?? downloadBlobFromServer(workspaceId, hash) },
      onState: (s) => setUrl(s.status === "ready" ? s.url : null),
    });
    return () => view.stop();
  }, [file.hash, image, store, workspaceId]);
  return (
    <span className="flex size-10 shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted">
      {url ? <img src={url} alt="" className="size-full object-cover" /> : <FileIcon className="size-4 text-muted-foreground" />}
    </span>
  );
}

export function ServerFiles() {
  const { workspaceId, access } = useWorkspace();
  const locale = pageLocale();
  const [confirming, setConfirming] = useState<ServerFile | null>(null);
  const list = useInfiniteQuery({
    queryKey: ["server-files", workspaceId],
    queryFn: ({ pageParam }) => listServerFiles(workspaceId, pageParam),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.nextCursor,
    staleTime: 30000,
    retry: false,
  });
  const totals = list.data?.pages[0]?.totals;
  const files = list.data?.pages.flatMap((p) => p.files) ?? [];

  const remove = async (file: ServerFile) => {
    try {
      const size = await deleteServerFile(workspaceId, file.hash);
      toast.success(`Deleted, freed ${formatFileSize(size || file.size)}`);
    } catch (error) {
      toast.error(deleteFailureText(error));
    } finally {
      void list.refetch();
    }
  };

  return (
    <>
      <SettingsRow label={serverSummaryText(totals)} description="Files no page uses are deleted 30 days after they were last used. Checked once a day." />
      {list.isPending ? (
        <SettingsRow label={<Loader2 className="size-4 animate-spin text-muted-foreground" aria-label="Loading files" />} />
      ) : list.isError ? (
        <SettingsRow label="Files could not be loaded" description="Check your connection and try again.">
          <Button variant="secondary" onClick={() => void list.refetch()}>
            Retry
          </Button>
        </SettingsRow>
      ) : files.length === 0 ? (
        <SettingsRow label="No files on the server yet." />
      ) : (
        <div data-testid="server-files">
          {files.map((file) => (
            <div key={file.hash} className="flex items-center gap-3 border-t border-border px-4 py-2 first:border-t-0" data-testid="server-file">
              <Thumbnail workspaceId={workspaceId} file={file} />
              <div className="min-w-0 flex-1">
                <div className="truncate text-sm">{fileKindName(file.mime)}</div>
                <div className="text-xs text-muted-foreground">
                  {formatFileSize(file.size)} · {shortDate(file.createdAt, locale)} · {fileUseText(file, locale)}
                </div>
              </div>
              {access.canManage ? (
                <Button variant="secondary" size="sm" onClick={() => setConfirming(file)}>
                  Delete now
                </Button>
              ) : null}
            </div>
          ))}
          {list.hasNextPage ? (
            <div className="border-t border-border px-4 py-2">
              <Button variant="ghost" size="sm" disabled={list.isFetchingNextPage} onClick={() => void list.fetchNextPage()}>
                Load more
              </Button>
            </div>
          ) : null}
        </div>
      )}
      <ConfirmDialog
        open={confirming !== null}
        onOpenChange={(open) => !open && setConfirming(null)}
        title="Delete this file now?"
        description="It's removed from the server for everyone. This can't be undone. Devices that still have it keep their copy."
        confirmLabel="Delete now"
        busyLabel="Deleting…"
        onConfirm={() => (confirming ? remove(confirming) : undefined)}
      />
    </>
  );
}

/** The Files section's server part, when the conditions hold. */
export function ServerFilesPart() {
  return useShowsServerFiles() ? <ServerFiles /> : null;
}
