// "/w/$workspaceId/d/$dbId/": a database of the open workspace on its own
// screen: the top bar, the trash banner, the header and the container.
import { LockedView } from "@/e2ee/locked-view";
import { usePageLock } from "@/e2ee/use-page-lock";
import { useCallback, useEffect, useMemo } from "react";
import { useNavigate, useParams, useSearch } from "@tanstack/react-router";
import { recentIcons } from "@/content/user-doc";
import { useDatabaseMembers, useDatabaseRequest } from "@/app/use-database-input";
import { DatabaseContainer } from "@/databases/screen/container";
import { appLocale } from "@/databases/screen/context";
import { WorkspaceNotFound } from "@/app/not-found";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyText } from "@/app/workspace-access";
import { TopBar } from "@/app/shell/top-bar";
import { useIndexNode } from "@/app/shell/use-index-view";
import { PageHeader } from "@/app/page/page-header";
import { useHeaderEdits, useVisit } from "@/app/page/node-visit";
import { PageActions } from "@/app/page/page-actions";
import { TrashBanner } from "@/app/page/page-banners";
import { RowBody } from "@/app/page/inline-database";
import { isInTrash } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { useStore } from "@/app/app-store";
import { rowArt } from "@/app/page/header-art";
import { rowPeekTools } from "@/app/page/row-peek-tools";

export const TRASHED_LOCK = "This database is in the trash";

interface DatabaseSearch {
  v?: string;
  row?: string;
}

export function DatabaseRoute() {
  const { dbId } = useParams({ strict: false }) as { dbId: string };
  return <DatabaseScreen key={dbId} dbId={dbId} />;
}

function DatabaseScreen({ dbId }: { dbId: string }) {
  const { workspaceId, indexDoc, userDoc, access, userId, undo, docs, info } = useWorkspace();
  const members = useDatabaseMembers();
  const request = useDatabaseRequest();
  const { store } = useStore();
  const node = useIndexNode(indexDoc, dbId);
  const search = useSearch({ strict: false }) as DatabaseSearch;
  const navigate = useNavigate();
  const locale = useMemo(appLocale, []);
  const trashed = node ? isInTrash(indexDoc, dbId) : false;

  // Pages and folders have their own screens; the address is only corrected.
  useEffect(() => {
    if (node?.kind === "page") void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: dbId }, replace: true });
    else if (node?.kind === "folder") void navigate({ to: "/w/$workspaceId", params: { workspaceId }, search: { folder: dbId }, replace: true });
  }, [navigate, node?.kind, dbId, workspaceId]);

  // On visiting: the recent list, the last opened node and the sidebar path.
  useVisit(indexDoc, userDoc, dbId, node?.kind === "database" && !trashed);
  const edits = useHeaderEdits({ access, indexDoc, userDoc, undo, id: dbId, cover: node?.cover });

  const onViewChange = useCallback(
    (v: string) => void navigate({ to: ".", search: (s: Record<string, unknown>) => ({ ...s, v }), replace: true }),
    [navigate],
  );
  // Opening a row pushes it into the address; moving the peek replaces it.
  const openRow = useCallback(
    (row: string) => void navigate({ to: ".", search: (s: Record<string, unknown>) => ({ ...s, row }) }),
    [navigate],
  );
  const onPeekMove = useCallback(
    (row: string | null) =>
      void navigate({
        to: ".",
        search: (s: Record<string, unknown>) => {
          const next = { ...s };
          if (row) next.row = row;
          else delete next.row;
          return next;
        },
        replace: true,
      }),
    [navigate],
  );
  const openPage = useCallback(
    (rowId: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: rowId } }),
    [navigate, workspaceId],
  );
  const editTemplate = useCallback(
    (templateId: string) => void navigate({ to: "/w/$workspaceId/d/$dbId/t/$templateId", params: { workspaceId, dbId, templateId } }),
    [navigate, workspaceId, dbId],
  );
  const deleteBody = useCallback(async (templateId: string) => {
    const deleteDoc = (store as { deleteDoc?: (name: string) => Promise<void> }).deleteDoc;
    if (typeof deleteDoc === "function") await deleteDoc.call(store, pageDocName(workspaceId, templateId));
  }, [store, workspaceId]);
  const rowBody = useCallback((rowId: string) => <RowBody key={rowId} rowId={rowId} readOnly={access.readOnly || trashed} />, [access.readOnly, trashed]);

  const lock = usePageLock(node?.encrypted === true);
  if (!node) return <WorkspaceNotFound />;
  if (node.kind !== "database") return null;
  const hint = access.reason ? readOnlyText(access.reason) : "This workspace is read-only";

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="database-screen" data-db-id={dbId}>
      <TopBar title={<span className="truncate">{node.title || "Untitled"}</span>} actions={trashed ? undefined : <PageActions pageId={dbId} />} />
      {trashed ? <TrashBanner node={node} /> : null}
      <div className="flex min-h-0 flex-1 flex-col overflow-hidden">
        <PageHeader
          node={node}
          journalDate={null}
          locale={locale}
          editable={!trashed && !access.readOnly}
          recentIcons={recentIcons(userDoc)}
          edits={edits}
          onOpenDate={() => {}}
          onLeaveTitle={() => {}}
        />
        <div className="flex min-h-0 flex-1 flex-col px-6">
          {lock !== "open" ? <LockedView lock={lock} /> : <DatabaseContainer
            workspaceId={workspaceId}
            dbId={dbId}
            docs={docs}
            index={indexDoc}
            indexUndo={undo}
            userId={userId}
            server={!!info.server}
            {...request}
            workspaceReadOnly={access.readOnly}
            workspaceHint={hint}
            lock={trashed ? TRASHED_LOCK : null}
            openRow={openRow}
            viewId={search.v}
            onViewChange={onViewChange}
            peekRowId={search.row ?? null}
            onPeekMove={onPeekMove}
            onOpenPage={openPage}
            rowBody={rowBody}
            rowArt={rowArt}
            rowTools={rowPeekTools}
            members={members}
            onEditTemplate={editTemplate}
            deleteBody={deleteBody}
          />}
        </div>
      </div>
    </div>
  );
}

