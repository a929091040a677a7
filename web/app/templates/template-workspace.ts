// The open workspace as the template actions need it, and the shared
// subscriptions of the template screens.
import { useMemo } from "react";
import { useNavigate } from "@tanstack/react-router";
import { templateList, type PageTemplate, type TemplateWorkspace } from "@/content/templates";
import { useObservable } from "@/app/kit/observable";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { showEditError } from "@/app/shell/read-only";
import { ReadOnlyWorkspaceError } from "@/app/workspace-access";

export function useTemplateWorkspace(): TemplateWorkspace {
  const { workspaceId, indexDoc, docs } = useWorkspace();
  const { store } = useStore();
  return useMemo(() => {
    const deleteDoc = (store as { deleteDoc?: (name: string) => Promise<void> }).deleteDoc;
    return {
      workspaceId,
      indexDoc,
      openPage: (id: string) => docs.openPage(id),
      ...(typeof deleteDoc === "function" ? { deleteDoc: (name: string) => deleteDoc.call(store, name) } : {}),
    };
  }, [workspaceId, indexDoc, docs, store]);
}

export function useTemplates(): readonly PageTemplate[] {
  const { indexDoc } = useWorkspace();
  return useObservable(templateList(indexDoc).list);
}

export function templateName(t: Pick<PageTemplate, "name">): string {
  return t.name || "Untitled template";
}

/**
 * Runs a template action unless the workspace is read-only; failures become a
 * short notice. Resolves with the action's result, or undefined.
 */
export async function runTemplateAction<T>(readOnly: boolean, action: () => Promise<T> | T): Promise<T | undefined> {
  try {
    if (readOnly) throw new ReadOnlyWorkspaceError();
    return await action();
  } catch (err) {
    showEditError(err);
    return undefined;
  }
}

/** Navigation helpers of the template screens. */
export function useTemplateNavigation() {
  const navigate = useNavigate();
  const { workspaceId } = useWorkspace();
  return useMemo(
    () => ({
      openPage: (pageId: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId } }),
      openTemplate: (templateId: string) =>
        void navigate({ to: "/w/$workspaceId/templates/$templateId", params: { workspaceId, templateId } }),
      openList: () => void navigate({ to: "/w/$workspaceId/templates/", params: { workspaceId } }),
    }),
    [navigate, workspaceId],
  );
}

export { toast };
