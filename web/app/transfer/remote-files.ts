// Files an export needs that only the server holds (a syncing workspace):
// each is downloaded through the workspace's file source (checked against
// its hash and kept on this device), and their sizes come from the server's
// file list, so the export's size check counts them before any is fetched.
import { useContext, useMemo } from "react";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { listServerFiles } from "@/sync/uploads/server-files";

export interface RemoteFiles {
  /** The file from the server (stored here once it matched its hash), or null when the server has none. */
  load(hash: string): Promise<Blob | null>;
  /** The type and size of every file the server holds for the workspace. */
  sizes(): Promise<Map<string, { mime: string; size: number }>>;
}

/** The server's file list, all pages. */
export async function serverFileSizes(workspaceId: string, list = listServerFiles): Promise<Map<string, { mime: string; size: number }>> {
  const out = new Map<string, { mime: string; size: number }>();
  let cursor: string | null = null;
  do {
    const page = await list(workspaceId, cursor);
    for (const f of page.files) out.set(f.hash, { mime: f.mime, size: f.size });
    cursor = page.nextCursor;
  } while (cursor);
  return out;
}

/** The open workspace's remote files, or undefined when it does not sync. */
export function useRemoteFiles(): RemoteFiles | undefined {
  const files = useContext(WorkspaceFilesContext);
  return useMemo(() => {
    if (!files) return undefined;
    const workspaceId = files.uploads.workspaceId;
    return { load: (hash: string) => files.source.load(hash), sizes: () => serverFileSizes(workspaceId) };
  }, [files]);
}
