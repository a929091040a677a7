// Which workspace and page the program opens at start, and creating a new
// workspace from the setup screen.
import { getNode, isInTrash, setupWorkspace } from "@/content/index-doc";
import { lastOpened } from "@/content/user-doc";
import { pageDocName } from "@/content/names";
import { DocManager, type DocStoreClient } from "@/sync/doc-manager";
import { handOff } from "@/sync/doc-manager-handoff";
import type { WorkspaceRecord, WorkspaceRegistry } from "@/app/workspace-registry";

export type StartTarget =
  | { kind: "setup" }
  | { kind: "workspace"; workspaceId: string }
  | { kind: "page"; workspaceId: string; pageId: string };

export interface StartStore extends DocStoreClient {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
}

/** The user id a workspace's documents use. */
export async function workspaceUserId(registry: WorkspaceRegistry, record: WorkspaceRecord): Promise<string> {
  if (record.server && record.accountId) return record.accountId;
  return (await registry.ensureLocalUser()).id;
}

export async function openStartWorkspace(
  store: StartStore,
  registry: WorkspaceRegistry,
  record: WorkspaceRecord,
): Promise<StartTarget> {
  const userId = await workspaceUserId(registry, record);
  const manager = new DocManager({ store, workspaceId: record.id });
  try {
    const [index, user] = await Promise.all([manager.openIndex(), manager.openUser(userId)]);
    const last = lastOpened(user.doc);
    const node = last ? getNode(index.doc, last) : null;
    index.release();
    user.release();
    handOff(record.id, manager);
    if (node && node.kind === "page" && !isInTrash(index.doc, node.id))
      return { kind: "page", workspaceId: record.id, pageId: node.id };
    return { kind: "workspace", workspaceId: record.id };
  } catch (err) {
    manager.destroy();
    throw err;
  }
}

export async function resolveStartWorkspace(store: StartStore, registry: WorkspaceRegistry): Promise<StartTarget> {
  const list = await registry.listWorkspaces();
  if (list.length === 0) return { kind: "setup" };
  const lastId = await store.getMeta<string>("last_workspace");
  const record =
    list.find((w) => w.id === lastId && !w.removed) ?? list.find((w) => !w.removed) ?? list[0];
  return openStartWorkspace(store, registry, record);
}

export function targetPath(target: StartTarget): string {
  switch (target.kind) {
    case "setup":
      return "/setup";
    case "workspace":
      return `/w/${target.workspaceId}`;
    case "page":
      return `/w/${target.workspaceId}/p/${target.pageId}`;
  }
}

let landingPageId: string | null = null;
/** The welcome page the setup screen has just made; it shows no first-use hints. */
export const landingPage = () => landingPageId;

export const DEFAULT_WORKSPACE_NAME = "My Notes";

/** Where a new workspace is also created: the signed-in account's server. */
export interface ServerPlacement {
  accountId: string;
  create(id: string, name: string): Promise<void>;
  /** Called when the server call failed and the workspace stays on this device. */
  onFailed?(): void;
}

/** Creates a workspace from the "para" template (on the server too when asked); returns where to go. */
export async function createLocalWorkspace(
  store: StartStore,
  registry: WorkspaceRegistry,
  typedName: string,
  server?: ServerPlacement,
): Promise<StartTarget> {
  // The block model and the welcome content load only when a workspace is made
  // (before anything is written), not with the start screen every launch shows.
  const [{ markdownToDoc }, { replacePageContent }, { seedWelcomeCanvas }] = await Promise.all([
    import("@/content/markdown"),
    import("@/content/blocks"),
    import("@/canvas/welcome"),
  ]);
  const local = await registry.ensureLocalUser();
  const name = typedName.trim() || DEFAULT_WORKSPACE_NAME;
  const record = await registry.createWorkspace(name);
  let user = local;
  if (server) {
    try {
      await server.create(record.id, name);
      await registry.setServer(record.id, { accountId: server.accountId });
      user = { ...local, id: server.accountId };
    } catch (err) {
      // A suspended account may not make workspaces at all; any other
      // failure keeps the workspace on this device.
      const e = err as { status?: number; code?: string };
      if (e?.status === 403 && e.code === "ACCOUNT_SUSPENDED") {
        await registry.removeWorkspaces([record.id]);
        throw err;
      }
      server.onFailed?.();
    }
  }
  const manager = new DocManager({ store, workspaceId: record.id, followLifecycle: false });
  try {
    const index = await manager.openIndex();
    const result = setupWorkspace(index.doc, { template: "para", name, userId: user.id });
    if (result.welcomePageId && result.welcomeText) {
      const page = await manager.open(pageDocName(record.id, result.welcomePageId));
      replacePageContent(page.doc, markdownToDoc(result.welcomeText));
      page.release();
    }
    if (result.welcomeCanvasId) {
      const canvas = await manager.open(pageDocName(record.id, result.welcomeCanvasId));
      seedWelcomeCanvas(canvas.doc, user.id);
      canvas.release();
    }
    index.release();
    await manager.flush();
    landingPageId = result.welcomePageId;
    return result.welcomePageId
      ? { kind: "page", workspaceId: record.id, pageId: result.welcomePageId }
      : { kind: "workspace", workspaceId: record.id };
  } finally {
    manager.destroy();
  }
}
