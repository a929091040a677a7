// The tree actions of the open workspace, for every screen inside it.
import { useMemo } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { useOptionalShell } from "@/app/shell/shell-context";
import { createTreeActions } from "./tree-actions";
import { readOnlyActions } from "./read-only-actions";
import { showTreeNotice } from "./notify";
import { forgetScroll } from "@/app/page/scroll-memory";
import type { TreeActions, TreeEncryption, TreeStore } from "./types";
import { openEncryptDialog } from "@/e2ee/encrypt-dialog-request";
import { useWorkspaceLockSettling } from "@/e2ee/use-page-lock";

export interface UseTreeActionsOptions {
  encryption?: TreeEncryption;
}

const browserLocale = (): string | undefined => (typeof navigator !== "undefined" ? navigator.language : undefined);

export function useTreeActions(options: UseTreeActionsOptions = {}): TreeActions {
  const { workspaceId, indexDoc, userDoc, userId, docs, undo, access } = useWorkspace();
  const { store } = useStore();
  const shell = useOptionalShell();
  const navigate = useNavigate();
  const renaming = shell?.renaming;
  // New pages under encrypted ones are encrypted at creation when this device can encrypt now.
  const { lock, settling } = useWorkspaceLockSettling();
  const ownEncryption = useMemo<TreeEncryption>(
    () => ({ unlocked: () => lock === "open", settling, openDialog: (id) => openEncryptDialog(id, "encrypt") }),
    [lock, settling],
  );
  const encryption = options.encryption ?? ownEncryption;

  return useMemo(() => {
    const treeStore: TreeStore = {
      deleteDoc: (name) => (store as Partial<TreeStore>).deleteDoc?.(name) ?? Promise.resolve(),
      setMeta: (key, value) => store.setMeta(key, value),
    };
    const params = { workspaceId };
    const actions = createTreeActions({
      workspaceId,
      indexDoc,
      userDoc,
      userId,
      docs,
      store: treeStore,
      undo,
      access,
      encryption,
      locale: browserLocale(),
      baseUrl: typeof location !== "undefined" ? location.origin : "",
      copyText: (text) => navigator.clipboard.writeText(text),
      renaming: { set: (id) => renaming?.set(id) },
      notify: showTreeNotice,
      forgetScroll: (pageId) => forgetScroll(workspaceId, pageId),
      navigate: {
        page: (pageId, o = {}) =>
          void navigate({ to: "/w/$workspaceId/p/$pageId", params: { ...params, pageId }, replace: o.replace, hash: o.hash }),
        database: (dbId, o = {}) =>
          void navigate({ to: "/w/$workspaceId/d/$dbId", params: { ...params, dbId }, replace: o.replace, hash: o.hash }),
        folder: (folder) => void navigate({ to: "/w/$workspaceId", params, search: { folder } }),
      },
    });
    return access.readOnly ? readOnlyActions(actions, access.reason, indexDoc, showTreeNotice) : actions;
  }, [access, docs, encryption, indexDoc, navigate, renaming, store, undo, userDoc, userId, workspaceId]);
}
