// "/w/$workspaceId/d/$dbId/t/$templateId": a row template of a database.
import { forwardRef, useCallback, useMemo, useRef } from "react";
import { useNavigate, useParams } from "@tanstack/react-router";
import { isInTrash } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { DatabaseContext, appLocale, useDatabaseContainer } from "@/databases/screen/context";
import { TemplateEditor } from "@/databases/screen/template-editor";
import { WorkspaceNotFound } from "@/app/not-found";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { useDatabaseInput } from "@/app/use-database-input";
import { TopBar } from "@/app/shell/top-bar";
import { useIndexNode } from "@/app/shell/use-index-view";
import { PageBody, type PageBodyHandle } from "@/app/page/page-body";
import { HeaderArt } from "@/app/page/header-art";
import { usePageCallbacks } from "@/app/page/use-page-callbacks";
import { TRASHED_LOCK } from "@/app/database-route";

export function RowTemplateRoute() {
  const { dbId, templateId } = useParams({ strict: false }) as { dbId: string; templateId: string };
  return <RowTemplateScreen key={`${dbId}/${templateId}`} dbId={dbId} templateId={templateId} />;
}

function RowTemplateScreen({ dbId, templateId }: { dbId: string; templateId: string }) {
  const { workspaceId, indexDoc } = useWorkspace();
  const { store } = useStore();
  const node = useIndexNode(indexDoc, dbId);
  const navigate = useNavigate();
  const trashed = node ? isInTrash(indexDoc, dbId) : false;
  const back = useCallback(() => void navigate({ to: "/w/$workspaceId/d/$dbId", params: { workspaceId, dbId } }), [navigate, workspaceId, dbId]);
  const openTemplate = useCallback(
    (id: string) => void navigate({ to: "/w/$workspaceId/d/$dbId/t/$templateId", params: { workspaceId, dbId, templateId: id } }),
    [navigate, workspaceId, dbId],
  );
  const openRow = useCallback((rowId: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: rowId } }), [navigate, workspaceId]);
  const deleteBody = useCallback(
    async (id: string) => {
      const deleteDoc = (store as { deleteDoc?: (name: string) => Promise<void> }).deleteDoc;
      if (typeof deleteDoc === "function") await deleteDoc.call(store, pageDocName(workspaceId, id));
    },
    [store, workspaceId],
  );
  const bodyRef = useRef<PageBodyHandle>(null);
  const input = useDatabaseInput(dbId, trashed ? TRASHED_LOCK : null, openRow, deleteBody);
  const ctx = useDatabaseContainer(node?.kind === "database" ? input : { ...input, lock: "missing" });
  if (!node || node.kind !== "database") return <WorkspaceNotFound />;
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="row-template-screen">
      <TopBar title={<span className="truncate">{node.title || "Untitled database"}</span>} />
      {ctx ? (
        <DatabaseContext.Provider value={ctx}>
          <TemplateEditor
            templateId={templateId}
            databaseTitle={node.title}
            onBack={back}
            onOpenTemplate={openTemplate}
            missing={<WorkspaceNotFound />}
            body={(focusName) => <TemplateBody ref={bodyRef} templateId={templateId} readOnly={ctx.readOnly} onArrowUpAtStart={focusName} />}
            onLeaveName={() => bodyRef.current?.focusStart()}
            art={(t, fields) => (
              <HeaderArt icon={t.icon} cover={t.cover} editable={!ctx.readOnly} onChange={(change) => ctx.actions.updateTemplate(t.id, change)}>
                {fields}
              </HeaderArt>
            )}
          />
        </DatabaseContext.Provider>
      ) : (
        <div className="p-6 text-sm text-muted-foreground">Loading…</div>
      )}
    </div>
  );
}

const TemplateBody = forwardRef<PageBodyHandle, { templateId: string; readOnly: boolean; onArrowUpAtStart(): void }>(function TemplateBody({ templateId, readOnly, onArrowUpAtStart }, ref) {
  const { access } = useWorkspace();
  const locale = useMemo(appLocale, []);
  const callbacks = usePageCallbacks({ pageId: templateId, journalDate: null, readOnly, locale });
  return (
    <PageBody
      ref={ref}
      pageId={templateId}
      editable={!readOnly}
      workspaceReadOnly={access.readOnly}
      isDatabaseRow={false}
      callbacks={callbacks}
      onArrowUpAtStart={() => {
        onArrowUpAtStart();
        return true;
      }}
    />
  );
});
