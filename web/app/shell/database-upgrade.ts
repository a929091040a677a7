// The background pass that brings databases of the old layout (rows inside
// the database document) to the current one, a few at a time while the
// interface is idle.
import { whenIdle } from "@/platform/idle";
import type * as Y from "yjs";
import { isInTrash, listNodes } from "@/content/index-doc";
import { isInitialised, layoutVersion, migrateRows, rowsMap } from "@/databases";
import type { DocManager } from "@/sync/doc-manager";
import type { WorkspaceAccess } from "@/app/workspace-access";

const GROUP_SIZE = 3;
const ran = new WeakSet<DocManager>();

export interface UpgradeInput {
  docs: DocManager;
  indexDoc: Y.Doc;
  userId: string;
  access: Pick<WorkspaceAccess, "readOnly" | "syncEnabled">;
  /** Waits until a document is synchronised with the server; absent when nothing syncs. */
  whenSynced?: (doc: Y.Doc) => Promise<void>;
  /** Whether the workspace lives on a server. */
  onServer?: boolean;
}

function idle(signal: { stopped: boolean }): Promise<void> {
  return new Promise((resolve) => {
    if (signal.stopped) return resolve();
    whenIdle(resolve, { timeoutMs: 3000, fallbackMs: 200 });
  });
}

/** Whether a loaded database document still keeps its rows in the old layout. */
export function needsUpgrade(db: Y.Doc): boolean {
  return (isInitialised(db) || rowsMap(db).size > 0) && layoutVersion(db) < 2;
}

/** Starts the pass once per document manager; returns the function that stops it. */
export function startDatabaseUpgrade(input: UpgradeInput): () => void {
  const signal = { stopped: false };
  if (input.access.readOnly || ran.has(input.docs)) return () => {};
  ran.add(input.docs);
  void run(input, signal).catch(() => {});
  return () => {
    signal.stopped = true;
  };
}

async function run(input: UpgradeInput, signal: { stopped: boolean }): Promise<void> {
  const { docs, indexDoc, userId, whenSynced } = input;
  await idle(signal);
  if (signal.stopped) return;
  if (input.onServer) {
    if (!whenSynced) return;
    await whenSynced(indexDoc);
  }
  const ids = listNodes(indexDoc)
    .filter((n) => n.kind === "database" && !isInTrash(indexDoc, n.id))
    .map((n) => n.id);
  for (let i = 0; i < ids.length && !signal.stopped; i += GROUP_SIZE) {
    await Promise.all(ids.slice(i, i + GROUP_SIZE).map((id) => upgradeOne(id)));
    if (i + GROUP_SIZE < ids.length) await idle(signal);
  }

  async function upgradeOne(id: string): Promise<void> {
    if (signal.stopped) return;
    try {
      const handle = await docs.openDatabase(id);
      try {
        if (input.onServer && whenSynced) await whenSynced(handle.doc);
        if (!signal.stopped && needsUpgrade(handle.doc)) migrateRows(indexDoc, handle.doc, id, userId);
      } finally {
        handle.release();
      }
    } catch {
      // This database stays as it is; the next visit tries again.
    }
  }
}
