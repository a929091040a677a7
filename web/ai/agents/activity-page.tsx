// Settings > Activity: what AI agents and Norvane AI changed in this
// workspace, page by page, with Undo.
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { useWorkspace } from "@/app/workspace-provider";
import { getNode, isInTrash } from "@/content/index-doc";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { LoadFailedRow } from "./load-failed-row";
import { listActivity, listTokens, undoActivity, type ActivityEntry, type ApiToken } from "./api";
import { ago, entryAuthor } from "./undo-run";


export function ActivityPage() {
  const { workspaceId, indexDoc } = useWorkspace();
  const navigate = useNavigate();
  const [filter, setFilter] = useState("all");
  const [tokens, setTokens] = useState<ApiToken[]>([]);
  const [items, setItems] = useState<ActivityEntry[] | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [conflict, setConflict] = useState<ActivityEntry | null>(null);

  const query = useCallback(
    (next: string | null) => ({
      cursor: next,
      ...(filter === "chat" ? { source: "chat" } : filter !== "all" ? { tokenId: filter } : {}),
    }),
    [filter],
  );
  const load = useCallback(() => {
    setFailed(false);
    setItems(null);
    listActivity(workspaceId, query(null))
      .then((p) => {
        setItems(p.items);
        setCursor(p.nextCursor);
      })
      .catch(() => setFailed(true));
  }, [workspaceId, query]);
  useEffect(load, [load]);
  useEffect(() => void listTokens().then(setTokens, () => setTokens([])), []);

  const more = async () => {
    setLoadingMore(true);
    try {
      const p = await listActivity(workspaceId, query(cursor));
      setItems((old) => [...(old ?? []), ...p.items]);
      setCursor(p.nextCursor);
    } catch {
      setFailed(true);
    } finally {
      setLoadingMore(false);
    }
  };

  const undo = async (e: ActivityEntry, force = false) => {
    setBusy(e.id);
    setErrors((x) => ({ ...x, [e.id]: "" }));
    try {
      const r = await undoActivity(workspaceId, e.id, force);
      if (r === "conflict") setConflict(e);
      else {
        setItems((list) => list?.map((x) => (x.id === e.id ? { ...x, undoneAt: new Date().toISOString() } : x)) ?? list);
        load();
      }
    } catch (err) {
      setErrors((x) => ({ ...x, [e.id]: err instanceof Error && err.message ? err.message : "Could not undo" }));
    } finally {
      setBusy(null);
    }
  };

  const seen = new Map<string, string>();
  for (const e of items ?? []) if (e.tokenId && !tokens.some((t) => t.id === e.tokenId)) seen.set(e.tokenId, e.tokenName || "Deleted token");
  const sourceName = (e: ActivityEntry) => entryAuthor(e, tokens.find((t) => t.id === e.tokenId)?.name);

  return (
    <div data-testid="activity-page">
      <SettingsSection
        title="Changes by agents"
        action={
          <select aria-label="Filter by token" className="rounded-md border border-border bg-background px-2 py-1 text-sm" value={filter} onChange={(e) => setFilter(e.target.value)}>
            <option value="all">All changes</option>
            <option value="chat">Norvane AI</option>
            {tokens.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name || "Untitled token"}
              </option>
            ))}
            {[...seen].map(([id, name]) => (
              <option key={id} value={id}>
                {name}
              </option>
            ))}
          </select>
        }
      >
        {failed ? (
          <LoadFailedRow label="Activity could not be loaded" onRetry={load} />
        ) : items && items.length === 0 ? (
          <SettingsRow
            label="No changes yet"
            description={filter === "all" ? "Changes made by AI agents and Norvane AI will show up here." : "Nothing from this source yet."}
          />
        ) : (
          items?.map((e) => {
            const target = e.targetId ? getNode(indexDoc, e.targetId) : null;
            const linked = target && !isInTrash(indexDoc, target.id);
            const title = e.targetTitle || target?.title || "Untitled";
            return (
              <SettingsRow
                key={e.id}
                label={
                  <span>
                    {e.summary}
                    {linked ? (
                      <button type="button" className="ml-1 text-primary hover:underline" onClick={() => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: target.id } })}>
                        {title}
                      </button>
                    ) : null}
                  </span>
                }
                description={
                  <>
                    <span title={new Date(e.createdAt).toLocaleString()}>{ago(e.createdAt)}</span> · {sourceName(e)}
                    {!linked && e.targetTitle ? ` · ${e.targetTitle}` : ""}
                    {errors[e.id] ? (
                      <span role="alert" className="block text-destructive">
                        {errors[e.id]}
                      </span>
                    ) : null}
                  </>
                }
              >
                <Button size="sm" variant="secondary" disabled={busy === e.id || !!e.undoneAt || !e.undoable} title={e.undoable ? undefined : "Can't be undone"} onClick={() => void undo(e)}>
                  {e.undoneAt ? "Undone" : "Undo"}
                </Button>
              </SettingsRow>
            );
          })
        )}
      </SettingsSection>
      {cursor && !failed ? (
        <Button variant="secondary" size="sm" disabled={loadingMore} onClick={() => void more()}>
          {loadingMore ? "Loading…" : "Load more"}
        </Button>
      ) : null}
      <ConfirmDialog
        open={!!conflict}
        onOpenChange={(o) => (o ? undefined : setConflict(null))}
        title="Undo anyway?"
        description="This changed since. Undoing it now may overwrite the newer change."
        confirmLabel="Undo anyway"
        busyLabel="Undoing…"
        onConfirm={async () => {
          const e = conflict;
          setConflict(null);
          if (e) await undo(e, true);
        }}
      />
    </div>
  );
}
