// Running an import from the interface: the destination and its name, the
// local user, the registry for a new workspace, and the notice afterwards.

import * as Y from "yjs";
import { userDocName } from "@/content/names";
import { LOCAL } from "@/content/origins";
import { toggleFavorite, isFavorite } from "@/content/user-doc";
import type { ImportPlan } from "@/content/import/types";
import type { ExecuteOptions, ImportResult, ImportStore } from "@/content/import/execute";
import type { WorkspaceRegistry } from "@/app/workspace-registry";

export type ImportChoice = { kind: "new-workspace"; name: string } | { kind: "folder"; name: string };

export interface OpenWorkspaceTarget {
  id: string;
  index: Y.Doc;
  docs: { flush(): Promise<void> };
  /** The open user document, which takes the favorites the import names. */
  userDoc?: Y.Doc;
}

/** Adds favorites after the ones there, in order. */
function addFavorites(doc: Y.Doc, ids: readonly string[]): void {
  doc.transact(() => {
    for (const id of ids) if (!isFavorite(doc, id)) toggleFavorite(doc, id);
  }, LOCAL);
}

export interface ImportActionDeps {
  store: ImportStore;
  registry: Pick<WorkspaceRegistry, "ensureLocalUser" | "addWorkspace">;
  workspace?: OpenWorkspaceTarget;
}

export const NO_OPEN_WORKSPACE = "No open workspace to import into.";

export async function runImport(
  deps: ImportActionDeps,
  plan: ImportPlan,
  choice: ImportChoice,
  options: Pick<ExecuteOptions, "signal" | "onProgress" | "locale"> & { userId?: string } = {},
): Promise<ImportResult> {
  const userId = options.userId ?? (await deps.registry.ensureLocalUser()).id;
  const { executeImportPlan } = await import("@/content/import/execute");
  const typed = choice.name.trim();
  if (choice.kind === "new-workspace") {
    const name = typed || plan.rootName || "Imported workspace";
    let listed: Promise<unknown> = Promise.resolve();
    try {
      const result = await executeImportPlan(deps.store, plan, { kind: "new-workspace", workspaceName: name }, {
        ...options,
        userId,
        // Listed as soon as it exists, so a cancelled or failed import leaves nothing unreachable.
        onWorkspace: (id) => {
          listed = deps.registry.addWorkspace({ id, name });
          return listed.then(() => undefined);
        },
      });
      if (result.favoriteIds?.length) {
        // The first update of the new workspace's user document.
        const user = new Y.Doc();
        addFavorites(user, result.favoriteIds);
        await deps.store.appendUpdates(userDocName(result.workspaceId, userId), [Y.encodeStateAsUpdate(user)]);
        user.destroy();
      }
      return result;
    } finally {
      await listed.catch(() => {});
    }
  }
  if (!deps.workspace) throw new Error(NO_OPEN_WORKSPACE);
  try {
    const result = await executeImportPlan(
      deps.store,
      plan,
      { kind: "folder", workspaceId: deps.workspace.id, index: deps.workspace.index, folderName: typed || plan.rootName || "Imported notes" },
      { ...options, userId },
    );
    if (result.favoriteIds?.length && deps.workspace.userDoc) addFavorites(deps.workspace.userDoc, result.favoriteIds);
    return result;
  } finally {
    await deps.workspace.docs.flush();
  }
}

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The result notice: what was imported, and the number of warnings. */
export function importNotice(result: ImportResult): { title: string; description?: string } {
  const parts = [
    result.pages > 0 ? count(result.pages, "page", "pages") : null,
    result.databases > 0 ? count(result.databases, "database", "databases") : null,
    result.files > 0 ? count(result.files, "file", "files") : null,
  ].filter((p): p is string => p !== null);
  const list = parts.length ? parts.join(", ") : "notes";
  if (result.cancelled) return { title: "Import cancelled", description: `Imported ${list} before stopping.` };
  const warned = result.warnings > 0 ? { description: `${result.warnings} ${result.warnings === 1 ? "warning." : "warnings."}` } : {};
  return { title: `Imported ${list}`, ...warned };
}
