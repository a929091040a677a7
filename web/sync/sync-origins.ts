// The transaction origins of server providers: their updates come from the
// server and are never counted as local edits.
const origins = new WeakSet<object>();

export function addSyncOrigin(origin: object): void {
  origins.add(origin);
}

export function isSyncOrigin(origin: unknown): boolean {
  return typeof origin === "object" && origin !== null && origins.has(origin);
}
