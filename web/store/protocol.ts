// Messages between the page and the database worker, and the storage
// connection record the shell hands the page.

/** How the worker reaches the native storage endpoint. */
export interface StorageConnection {
  url: string;
  secret: string;
  transport: string;
  mode: string;
}

/** The only argument of "probe" and "init". */
export interface InitRecord {
  mirror: StorageConnection;
  storeId?: string;
}

export interface WorkerRequest {
  id: number;
  op: string;
  args: unknown[];
}

export type WorkerReply =
  | { id: number; result: unknown }
  | { id: number; error: string }
  | { event: "links"; workspaceId: string; seq: number };
