// The properties at the head of a database row's own page, following the
// database's first view (with a reader's own view changes).
import { useCallback } from "react";
import { useNavigate } from "@tanstack/react-router";
import { DatabaseContext, useDatabaseContainer, useSnapshot, type DatabaseContextValue } from "@/databases/screen/context";
import { RowProperties } from "@/databases/screen/row-peek";
import { useWorkspace } from "@/app/workspace-provider";
import { useDatabaseInput } from "@/app/use-database-input";
import { PAGE_READ_ONLY } from "@/app/page/page-read-only";

export function RowPageProperties({ rowId, dbId, editable }: { rowId: string; dbId: string; editable: boolean }) {
  const { workspaceId } = useWorkspace();
  const navigate = useNavigate();
  const openRow = useCallback((id: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: id } }), [navigate, workspaceId]);
  const input = useDatabaseInput(dbId, editable ? null : PAGE_READ_ONLY, openRow);
  const ctx = useDatabaseContainer(input);
  if (!ctx) return null;
  return (
    <DatabaseContext.Provider value={ctx}>
      <Lines ctx={ctx} rowId={rowId} />
    </DatabaseContext.Provider>
  );
}

function Lines({ ctx, rowId }: { ctx: DatabaseContextValue; rowId: string }) {
  const snap = useSnapshot(ctx.facade);
  const first = snap.views[0];
  if (!first || !snap.rows.has(rowId)) return null;
  return (
    <div className="mb-4 border-b border-border pb-3">
      <RowProperties rowId={rowId} view={ctx.overrides.apply(first)} snapshot={snap} />
    </div>
  );
}
