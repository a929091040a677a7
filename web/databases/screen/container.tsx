// One open database: the loading content, then the toolbar, the view tabs
// and the active view's body, all over one database context.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "@/app/kit/toaster";
import { newQueryMemo, queryView } from "../views/query";
import type { View } from "../views/record";
import { operatorsFor } from "../views/operators";
import { newId } from "@/content/ids";
import { DatabaseContext, useDatabaseContainer, useSnapshot, type ContainerInput, type DatabaseContextValue } from "./context";
import type { Notice } from "./actions";
import { Toolbar, type ToolbarPanel } from "./toolbar";
import { ViewTabs } from "./view-tabs";
import { TableView } from "./table/table-view";
import { BoardView } from "./board/board-view";
import { RowPeek, type RowArtProps } from "./row-peek";
import { groupCells } from "./group-cells";
import type { DatabaseSnapshot } from "../snapshot";
import type { QueryResult } from "../views/query";

/** Shows an action's notice, with "Undo" when it has one. */
export function showNotice(n: Notice): void {
  const opts = n.undo ? { action: { label: "Undo", onClick: n.undo } } : n.action ? { action: { label: n.action.label, onClick: n.action.run } } : {};
  if (n.error) toast.error(n.message, opts);
  else toast(n.message, opts);
}

export interface DatabaseContainerProps extends Omit<ContainerInput, "notify"> {
  /** The active view id from the host (the address, or the block's own state). */
  viewId: string | undefined;
  onViewChange(id: string): void;
  /** Left of the toolbar instead of the tabs (an inline database's heading). */
  heading?: ReactNode;
  inline?: boolean;
  onOpenFullPage?: () => void;
  /** The row open in the peek, when this container shows one. */
  peekRowId?: string | null;
  /** Moves the peek to a row (replacing the address entry) or closes it. */
  onPeekMove?: (rowId: string | null) => void;
  onOpenPage?: (rowId: string) => void;
  /** The body of a row in the peek. */
  rowBody?: (rowId: string) => ReactNode;
  /** Draws a row's cover and icon in the peek. */
  rowArt?: (p: RowArtProps) => ReactNode;
  /** The people present on a row and its pin, in the peek's top line. */
  rowTools?: (rowId: string) => ReactNode;
  /** Opens the template editor. */
  onEditTemplate?: (templateId: string) => void;
}

export function DatabaseContainer(props: DatabaseContainerProps) {
  const input = useMemo<ContainerInput>(() => ({ ...props, notify: showNotice }), [
    // eslint-disable-next-line react-hooks/exhaustive-deps
    props.workspaceId, props.dbId, props.docs, props.index, props.indexUndo, props.userId, props.server, props.workspaceReadOnly, props.workspaceHint, props.lock, props.openRow, props.deleteBody, props.members, props.request,
  ]);
  const ctx = useDatabaseContainer(input);
  if (!ctx) {
    return (
      <div className="p-6 text-sm text-muted-foreground" data-db-loading="">
        Loading…
      </div>
    );
  }
  return (
    <DatabaseContext.Provider value={ctx}>
      <DatabaseBody ctx={ctx} {...props} />
    </DatabaseContext.Provider>
  );
}

function DatabaseBody({ ctx, viewId, onViewChange, heading, inline, onOpenFullPage, peekRowId, onPeekMove, onOpenPage, rowBody, rowArt, rowTools, onEditTemplate }: DatabaseContainerProps & { ctx: DatabaseContextValue }) {
  const snapshot = useSnapshot(ctx.facade);
  const stored = snapshot.views.find((v) => v.id === viewId) ?? snapshot.views[0];
  const view: View | undefined = useMemo(
    () => (stored ? ctx.overrides.apply(stored) : undefined),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [stored, ctx.overrides, ctx.overrideVersion],
  );
  const [search, setSearch] = useState("");
  const [pinned, setPinned] = useState<readonly string[]>([]);
  const [focusRow, setFocusRow] = useState<string | null>(null);
  const [panel, setPanel] = useState<ToolbarPanel | null>(null);
  const memo = useRef(newQueryMemo());

  // The active view follows the host; a missing one falls back to the first.
  useEffect(() => {
    if (stored && stored.id !== viewId) onViewChange(stored.id);
  }, [stored, viewId, onViewChange]);
  // New rows stay in sight until the view, its filter or the search changes.
  const filterKey = JSON.stringify(view?.filter ?? null);
  useEffect(() => setPinned([]), [view?.id, filterKey, search]);

  const result = useMemo(
    () =>
      view
        ? queryView(snapshot, view, { now: Date.now(), timeZone: ctx.timeZone, locale: ctx.locale, userId: ctx.userId, userName: ctx.userName }, { pinned, search }, memo.current)
        : { rows: [] },
    [snapshot, view, ctx.timeZone, ctx.locale, ctx.userId, ctx.userName, pinned, search],
  );

  const newRow = useCallback(
    (cells?: Record<string, unknown>, templateId?: string | null) => {
      // Pinned and focused only once the row exists.
      void ctx.actions.addRowFrom(templateId, cells).then((id) => {
        if (!id) return;
        setPinned((p) => [...p, id]);
        setFocusRow(id);
      });
    },
    [ctx.actions],
  );
  const onFocused = useCallback(() => setFocusRow(null), []);
  const closePeek = useCallback(() => onPeekMove?.(null), [onPeekMove]);

  const filterBy = useCallback(
    (propId: string) => {
      if (!view) return;
      const p = snapshot.properties.find((x) => x.id === propId);
      if (!p) return;
      const conditions = [...(view.filter?.conditions ?? []), { id: newId(), propId, operator: operatorsFor(p.type)[0] }];
      ctx.actions.setFilter(view.id, { op: view.filter?.op ?? "and", conditions });
      setPanel("filter");
    },
    [ctx.actions, snapshot.properties, view],
  );

  if (!view) return <div className="p-6 text-sm text-muted-foreground">This database has no views.</div>;
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-db-container={ctx.dbId} data-db-view={view.id}>
      <Toolbar
        view={view}
        properties={snapshot.properties}
        search={search}
        onSearch={setSearch}
        panel={panel}
        onPanel={setPanel}
        onNewRow={(templateId) => newRow(view.type === "kanban" ? boardFirstCells(snapshot, view, result) : undefined, templateId)}
        templates={snapshot.templates}
        defaultTemplateId={snapshot.defaultTemplateId}
        {...(onEditTemplate ? { onEditTemplate } : {})}
        left={heading ?? <ViewTabs views={snapshot.views} activeId={view.id} onSelect={onViewChange} />}
        {...(onOpenFullPage ? { onOpenFullPage } : {})}
      />
      {view.type === "kanban" ? (
        <BoardView view={view} result={result} snapshot={snapshot} onNewRow={newRow} focusRowId={focusRow} onFocused={onFocused} />
      ) : (
        <TableView view={view} result={result} snapshot={snapshot} onNewRow={newRow} focusRowId={focusRow} onFocused={onFocused} inline={inline} onFilterBy={filterBy} />
      )}
      {peekRowId && onPeekMove && rowBody ? (
        <RowPeek
          key="peek"
          rowId={peekRowId}
          view={view}
          snapshot={snapshot}
          order={result.rows}
          onMove={onPeekMove}
          onClose={closePeek}
          onOpenPage={(id) => (onOpenPage ?? ctx.openRow)(id)}
          body={rowBody}
          {...(rowArt ? { art: rowArt } : {})}
          {...(rowTools ? { tools: rowTools } : {})}
          {...(onEditTemplate ? { onEditTemplate } : {})}
        />
      ) : null}
    </div>
  );
}

/** On a board the plain "New" puts the row into the first column. */
function boardFirstCells(snapshot: DatabaseSnapshot, view: View, result: QueryResult): Record<string, unknown> | undefined {
  const first = result.groups?.[0];
  return first ? groupCells(snapshot.properties, view, first) : undefined;
}
