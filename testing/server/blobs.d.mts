export const DEFAULT_LIMIT: number;
export interface BlobControls {
  /** The next `times` PUTs answer this status (and code). */
  fail(status: number, code?: string, times?: number): void;
  clearFails(): void;
  scanFails(on?: boolean): void;
  /** Uploads are read no faster than this (null: full speed). */
  throttle(bytesPerSecond: number | null): void;
  /** Bytes of a running upload read so far, or null. */
  received(workspaceId: string, hash: string): number | null;
  has(workspaceId: string, hash: string): boolean;
  get(workspaceId: string, hash: string): Uint8Array | null;
  count(workspaceId: string): number;
  all(workspaceId: string): Uint8Array[];
  put(workspaceId: string, hash: string, data: Uint8Array, mime?: string): void;
  markUnused(workspaceId: string, hash: string, at: string): void;
  readonly puts: number;
  readonly heads: number;
}
export function addBlobRoutes(ctx: unknown): BlobControls;
