// The page block "database": a database shown inside a page, with its own
// active view, its heading, and the page's `row` and `db` parameters for its peek.
import { useCallback, useMemo, useState, type KeyboardEvent } from "react";
import { Link, useNavigate, useSearch } from "@tanstack/react-router";
import { getNode, isInTrash, renameNode, restoreNode } from "@/content/index-doc";
import { useDatabaseMembers, useDatabaseRequest } from "@/app/use-database-input";
import { DatabaseContainer } from "@/databases/screen/container";
import { InPeekContext, useInPeek, usePeekClaim } from "@/databases/screen/peek-claim";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyText } from "@/app/workspace-access";
import { runEdit, showEditError } from "@/app/shell/read-only";
import { useIndexNode } from "@/app/shell/use-index-view";
import type { PageSearch } from "@/app/search-params";
import { PageBody } from "@/app/page/page-body";
import { usePageCallbacks } from "@/app/page/use-page-callbacks";
import { UseTemplateBar } from "@/databases/screen/use-template-bar";
import { appLocale } from "@/databases/screen/context";
import type * as Y from "yjs";
import { usePageDatabasesHost } from "@/app/page/page-databases-host";
import { rowArt } from "@/app/page/header-art";
import { rowPeekTools, useRowPresence } from "@/app/page/row-peek-tools";
import { usePageLock } from "@/e2ee/use-page-lock";
import { LockedView } from "@/e2ee/locked-view";

import { PAGE_READ_ONLY } from "@/app/page/page-read-only";

function Heading({ dbId, title, editable }: { dbId: string; title: string; editable: boolean }) {
  const { indexDoc, access } = useWorkspace();
  const [text, setText] = useState<string | null>(null);
  if (!editable) return <div className="truncate px-1 text-lg font-semibold">{title || "Untitled database"}</div>;
  const save = () => {
    if (text === null) return;
    const next = text;
    setText(null);
    if (next === title) return;
    try {
      runEdit(access, () => renameNode(indexDoc, dbId, next));
    } catch (err) {
      showEditError(err);
    }
  };
  return (
    <input
      aria-label="Database title"
      placeholder="Untitled database"
      className="w-full min-w-0 bg-transparent px-1 text-lg font-semibold outline-none"
      value={text ?? title}
      onChange={(e) => setText(e.target.value)}
      onBlur={save}
      onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === "Enter") {
          e.preventDefault();
          save();
        } else if (e.key === "Escape") {
          e.preventDefault();
          setText(null);
        }
      }}
    />
  );
}

export function InlineDatabase({ pageId, databaseId, editable }: { pageId: string; databaseId: string; editable: boolean }) {
  const { workspaceId, indexDoc, access, userId, undo, docs, info } = useWorkspace();
  const members = useDatabaseMembers();
  const request = useDatabaseRequest();
  const node = useIndexNode(indexDoc, databaseId);
  const search = useSearch({ strict: false }) as PageSearch;
  const navigate = useNavigate();
  const inPeek = useInPeek();
  const showsPeek = usePeekClaim(pageId, databaseId) && !inPeek;
  const [viewId, setViewId] = useState<string | undefined>(undefined);
  const trashed = node ? isInTrash(indexDoc, databaseId) : false;

  const openPage = useCallback((rowId: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: rowId } }), [navigate, workspaceId]);
  const openRow = useCallback(
    (row: string) => {
      if (inPeek) openPage(row);
      else void navigate({ to: ".", search: (s: Record<string, unknown>) => ({ ...s, row, db: databaseId }) });
    },
    [inPeek, openPage, navigate, databaseId],
  );
  const onPeekMove = useCallback(
    (row: string | null) =>
      void navigate({
        to: ".",
        search: (s: Record<string, unknown>) => {
          const next = { ...s };
          if (row) {
            next.row = row;
            next.db = databaseId;
          } else {
            delete next.row;
            delete next.db;
          }
          return next;
        },
        replace: true,
      }),
    [navigate, databaseId],
  );
  const rowBody = useCallback((rowId: string) => <RowBody key={rowId} rowId={rowId} readOnly={access.readOnly || !editable} />, [access.readOnly, editable]);
  const heading = useMemo(() => <Heading dbId={databaseId} title={node?.title ?? ""} editable={editable && !access.readOnly} />, [databaseId, node?.title, editable, access.readOnly]);
  const lock = usePageLock(node?.encrypted === true);

  if (!node || node.kind !== "database") {
    return <div className="rounded border border-border px-3 py-2 text-sm text-muted-foreground">This database isn't in this workspace</div>;
  }
  if (trashed) {
    return (
      <div className="flex items-center gap-3 rounded border border-border px-3 py-2 text-sm text-muted-foreground">
        <span className="flex-1">This database is in the trash</span>
        {editable ? (
          <Button
            size="sm"
            variant="secondary"
            onClick={() => {
              try {
                runEdit(access, () => restoreNode(indexDoc, databaseId));
              } catch (err) {
                showEditError(err);
              }
            }}
          >
            Restore
          </Button>
        ) : null}
      </div>
    );
  }
  const parent = node.parentId ? getNode(indexDoc, node.parentId) : null;
  const source =
    node.parentId === pageId ? null : parent ? (
      <Link
        to={parent.kind === "page" ? "/w/$workspaceId/p/$pageId" : "/w/$workspaceId/d/$dbId"}
        params={parent.kind === "page" ? { workspaceId, pageId: parent.id } : { workspaceId, dbId: databaseId }}
        className="text-xs text-muted-foreground hover:underline"
      >
        From {parent.title || (parent.kind === "folder" ? "Untitled folder" : "Untitled")}
      </Link>
    ) : (
      <Link to="/w/$workspaceId/d/$dbId" params={{ workspaceId, dbId: databaseId }} className="text-xs text-muted-foreground hover:underline">
        Linked database
      </Link>
    );
  const peekRowId = showsPeek && search.db === databaseId && search.row ? search.row : null;
  if (lock !== "open") {
    return (
      <div className="rounded border border-border" data-inline-database={databaseId} data-qv-control="">
        <div className="truncate px-3 pt-2 text-lg font-semibold">{node.title || "Untitled database"}</div>
        <LockedView lock={lock} />
      </div>
    );
  }
  return (
    <div className="flex max-h-[720px] min-h-[120px] flex-col" data-inline-database={databaseId} data-qv-control="">
      {source}
      <InPeekContext.Provider value={inPeek}>
        <DatabaseContainer
          workspaceId={workspaceId}
          dbId={databaseId}
          docs={docs}
          index={indexDoc}
          indexUndo={undo}
          userId={userId}
          server={!!info.server}
          {...request}
          workspaceReadOnly={access.readOnly}
          workspaceHint={access.reason ? readOnlyText(access.reason) : "This workspace is read-only"}
          lock={editable ? null : PAGE_READ_ONLY}
          openRow={openRow}
          viewId={viewId}
          onViewChange={setViewId}
          heading={heading}
          inline
          onOpenFullPage={() => void navigate({ to: "/w/$workspaceId/d/$dbId", params: { workspaceId, dbId: databaseId } })}
          peekRowId={peekRowId}
          onPeekMove={onPeekMove}
          onOpenPage={openPage}
          rowBody={rowBody}
          rowArt={rowArt}
          rowTools={rowPeekTools}
          members={members}
        />
      </InPeekContext.Provider>
    </div>
  );
}

/** A row's page in the peek: the block editor, marked as a database row. */
export function RowBody({ rowId, readOnly }: { rowId: string; readOnly: boolean }) {
  const { access } = useWorkspace();
  const locale = useMemo(appLocale, []);
  const base = usePageCallbacks({ pageId: rowId, journalDate: null, readOnly, locale });
  // A row's page holds databases as any page does (inline ones open their rows as pages, tables turn into databases).
  const databases = usePageDatabasesHost(rowId, readOnly);
  const callbacks = useMemo(() => ({ ...base, databases }), [base, databases]);
  const [doc, setDoc] = useState<Y.Doc | null>(null);
  const { presence } = useRowPresence(rowId);
  return (
    <>
      <UseTemplateBar rowId={rowId} doc={doc} />
      <InPeekContext.Provider value>
        <PageBody pageId={rowId} presence={presence} editable={!readOnly} workspaceReadOnly={access.readOnly} isDatabaseRow callbacks={callbacks} onDoc={setDoc} />
      </InPeekContext.Provider>
    </>
  );
}
