// The workspace's files on the server: the paged list, and deleting one for
// everyone.
import { seg, serverFetch } from "@/accounts/server";

export interface ServerFile {
  hash: string;
  mime: string;
  size: number;
  createdAt: string;
  /** Null while a page uses the file. */
  unreferencedAt: string | null;
  deleteAfter: string | null;
}

export interface ServerFileTotals {
  count: number;
  bytes: number;
  unused: number;
  unusedBytes: number;
}

export interface ServerFilePage {
  files: ServerFile[];
  totals?: ServerFileTotals;
  nextCursor: string | null;
}

const filesPath = (workspaceId: string) => `/api/v1/workspaces/${seg(workspaceId)}/files`;

export async function listServerFiles(workspaceId: string, cursor: string | null, fetcher = serverFetch): Promise<ServerFilePage> {
  const query = cursor ? `?cursor=${encodeURIComponent(cursor)}` : "";
  const page = (await (await fetcher(filesPath(workspaceId) + query)).json()) as Partial<ServerFilePage>;
  return { files: Array.isArray(page.files) ? page.files : [], ...(page.totals ? { totals: page.totals } : {}), nextCursor: page.nextCursor ?? null };
}

/** Deletes one file for everyone; resolves with the freed size. */
export async function deleteServerFile(workspaceId: string, hash: string, fetcher = serverFetch): Promise<number> {
  const res = await fetcher(`${filesPath(workspaceId)}/${seg(hash)}/delete`, { method: "POST" });
  const body = (await res.json().catch(() => null)) as { size?: unknown } | null;
  return typeof body?.size === "number" ? body.size : 0;
}
