// The store as the rest of the application uses it.

export { openStore, probeStore, whenReady, browserEnvironment, OPEN_FAILED } from "@/store/open-store";
export type { OpenedStore, ProbedStore } from "@/store/open-store";
export type { Store, BlobRef } from "@/store/store-api";
export type { StorageConnection } from "@/store/protocol";
export type { Role, StartupPhase, StoreEnvironment } from "@/store/tab-store";
export { BackendClosedError } from "@/store/worker-client";
export { NativeSqlError } from "@/store/sql-error";
export { readStoreCookie, writeStoreCookie, storeCookieWorks, writeStoreMarker, clearStoreMarker } from "@/store/store-cookie";
