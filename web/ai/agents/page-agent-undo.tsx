// The review banner's "Undo agent changes": this page's undoable entries of
// the workspace activity log, each with Undo, and Undo all.
import { useCallback, useState } from "react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { disabledFor } from "@/app/workspace-access";
import { listActivity, undoSeveral, type ActivityEntry } from "./api";
import { ago, entryAuthor, pageUndoable, runUndos, UNDO_FAILED } from "./undo-run";

/** Shown on a server workspace with a signed-in session only. */
export function PageAgentUndo({ pageId }: { pageId: string }) {
  const { info, signedOut } = useWorkspace();
  const server = useServerInfo();
  if (info.server !== true || info.removed === true || signedOut || server.data?.hasUsers !== true) return null;
  return <AgentUndoButton pageId={pageId} />;
}

function AgentUndoButton({ pageId }: { pageId: string }) {
  const { workspaceId, access } = useWorkspace();
  const [open, setOpen] = useState(false);
  const [items, setItems] = useState<ActivityEntry[] | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ id: string; message: string } | null>(null);
  const [conflict, setConflict] = useState<ActivityEntry[]>([]);
  const locked = disabledFor(access.readOnly ? access.reason : null);

  const load = useCallback(() => {
    setLoadFailed(false);
    setItems(null);
    listActivity(workspaceId, { targetId: pageId, limit: 100 })
      .then((p) => setItems(pageUndoable(p.items, pageId)))
      .catch(() => setLoadFailed(true));
  }, [workspaceId, pageId]);

  const run = async (entries: ActivityEntry[], force = false) => {
    setBusy(true);
    setError(null);
    try {
      const r = await runUndos(entries, (ids, f) => undoSeveral(workspaceId, ids, f), force);
      if (r.done.length) setItems((list) => list?.filter((e) => !r.done.includes(e.id)) ?? list);
      setError(r.error);
      setConflict(r.conflict);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Popover
        open={open}
        onOpenChange={(o) => {
          setOpen(o);
          if (o) load();
        }}
      >
        <PopoverTrigger asChild>
          <Button size="sm" variant="secondary">
            Undo agent changes
          </Button>
        </PopoverTrigger>
        <PopoverContent align="end" className="w-96" data-testid="agent-undo-list">
          <div className="mb-2 flex items-center gap-2">
            <span className="min-w-0 flex-1 text-sm font-medium">Agent changes to this page</span>
            {items && items.length > 1 ? (
              <Button size="sm" variant="secondary" disabled={busy || !!locked.disabled} title={locked.title} onClick={() => void run(items)}>
                Undo all
              </Button>
            ) : null}
          </div>
          {loadFailed ? (
            <div className="text-sm text-destructive">
              Agent changes could not be loaded.{" "}
              <button type="button" className="underline" onClick={load}>
                Try again
              </button>
            </div>
          ) : items === null ? (
            <div className="text-sm text-muted-foreground">Loading…</div>
          ) : items.length === 0 ? (
            <div className="text-sm text-muted-foreground">No agent changes to undo.</div>
          ) : (
            <ul className="max-h-80 space-y-2 overflow-y-auto">
              {items.map((e) => (
                <li key={e.id} className="flex items-start gap-2 text-sm" data-testid="agent-undo-entry">
                  <div className="min-w-0 flex-1">
                    <div>{e.summary}</div>
                    <div className="text-xs text-muted-foreground">
                      <span title={new Date(e.createdAt).toLocaleString()}>{ago(e.createdAt)}</span> · {entryAuthor(e)}
                    </div>
                    {error?.id === e.id ? (
                      <div role="alert" className="text-xs text-destructive">
                        {error.message || UNDO_FAILED}
                      </div>
                    ) : null}
                  </div>
                  <Button size="sm" variant="secondary" disabled={busy || !!locked.disabled} title={locked.title} onClick={() => void run([e])}>
                    Undo
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </PopoverContent>
      </Popover>
      <ConfirmDialog
        open={conflict.length > 0}
        onOpenChange={(o) => (o ? undefined : setConflict([]))}
        title="Undo anyway?"
        description="This page changed since. Undoing now may overwrite the newer change."
        confirmLabel="Undo anyway"
        busyLabel="Undoing…"
        onConfirm={() => run(conflict, true)}
      />
    </>
  );
}
