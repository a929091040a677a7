// The three server calls on a workspace's blob collection, and the file size
// limit of a workspace that syncs with a server.

import { serverFetch, seg, WorkspaceRequestError, type ServerInfo } from "@/accounts/server";
import { DEFAULT_FILE_TYPE, SEALED_FILE_TYPE } from "@/store/blob-ref";
import { LOCAL_FILE_LIMIT } from "@/store/blobs";

/** The limit for synced files when the server states none. */
export const SYNCED_DEFAULT_LIMIT = 20971520;

export type Fetcher = typeof serverFetch;

export class BlobUploadError extends Error {
  override readonly name = "BlobUploadError";
  constructor(
    readonly status: number,
    readonly code?: string,
  ) {
    super(`Upload failed (${status})`);
  }
}

export function syncedFileLimit(info: Pick<ServerInfo, "limits"> | null | undefined): number {
  const max = info?.limits?.maxFileBytes;
  return typeof max === "number" && max > 0 ? Math.min(max, LOCAL_FILE_LIMIT) : SYNCED_DEFAULT_LIMIT;
}

const blobPath = (workspaceId: string, hash: string) => `/api/v1/workspaces/${seg(workspaceId)}/blobs/${seg(hash)}`;

/** The status of a failed request: the server's answer, or 0 when none came. */
const statusOf = (error: unknown) => (error instanceof WorkspaceRequestError ? error.status : 0);

export async function uploadBlobToServer(workspaceId: string, hash: string, file: Blob, fetcher: Fetcher = serverFetch): Promise<void> {
  const type = file.type || DEFAULT_FILE_TYPE;
  const headers: Record<string, string> = { "content-type": type };
  if (type === SEALED_FILE_TYPE) headers["x-norvane-sealed"] = "1";
  try {
    await fetcher(blobPath(workspaceId, hash), { method: "PUT", body: file, headers });
  } catch (error) {
    throw new BlobUploadError(statusOf(error), error instanceof WorkspaceRequestError ? error.code : undefined);
  }
}

export async function blobExistsOnServer(workspaceId: string, hash: string, fetcher: Fetcher = serverFetch): Promise<boolean> {
  try {
    await fetcher(blobPath(workspaceId, hash), { method: "HEAD" });
    return true;
  } catch (error) {
    const status = statusOf(error);
    if (status === 404) return false;
    throw new Error(`Blob check failed (${status})`);
  }
}

/** The server's copy of the file, or null when it has none. */
export async function downloadBlobFromServer(workspaceId: string, hash: string, fetcher: Fetcher = serverFetch): Promise<Blob | null> {
  let res: Response;
  try {
    res = await fetcher(blobPath(workspaceId, hash), { method: "GET", headers: { accept: "*/*" } });
  } catch (error) {
    const status = statusOf(error);
    if (status === 404) return null;
    throw new Error(`Blob download failed (${status})`);
  }
  return await res.blob();
}
