// The sources editor of daily tasks: the databases whose tasks are listed,
// each with its view and status property. Used by the block's dialog and by
// Settings → General for the user's default sources.
import { useCallback, useEffect, useState } from "react";
import { ancestorsOf, isInTrash, listNodes, type IndexNode } from "@/content/index-doc";
import type { DailyTaskSource } from "@/content/user-doc";
import { findTaskProperty } from "@/databases/task-stage";
import { useDatabaseContainer, useSnapshot, type DatabaseContextValue } from "@/databases/screen/context";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { useDatabaseInput } from "@/app/use-database-input";
import { PAGE_READ_ONLY } from "@/app/page/page-read-only";
import { SourceSettings } from "@/app/page/daily-tasks-parts";

export interface Ready {
  ctx: DatabaseContextValue;
  version: number;
}

/** Opens one source database and reports its context while it is open. */
export function SourceLoader({ dbId, editable, onReady }: { dbId: string; editable: boolean; onReady(dbId: string, r: Ready | null): void }) {
  const input = useDatabaseInput(dbId, editable ? null : PAGE_READ_ONLY);
  const ctx = useDatabaseContainer(input);
  return ctx ? <SourceWatch ctx={ctx} dbId={dbId} onReady={onReady} /> : null;
}

function SourceWatch({ ctx, dbId, onReady }: { ctx: DatabaseContextValue; dbId: string; onReady(dbId: string, r: Ready | null): void }) {
  const snap = useSnapshot(ctx.facade);
  useEffect(() => {
    onReady(dbId, { ctx, version: Date.now() });
  }, [ctx, snap, dbId, onReady]);
  useEffect(() => () => onReady(dbId, null), [dbId, onReady]);
  return null;
}

/** The open source databases by id, and the callback their loaders report to. */
export function useReadySources(): [Record<string, Ready>, (dbId: string, r: Ready | null) => void] {
  const [ready, setReady] = useState<Record<string, Ready>>({});
  const onReady = useCallback((dbId: string, r: Ready | null) => {
    setReady((prev) => {
      const next = { ...prev };
      if (r) next[dbId] = r;
      else delete next[dbId];
      return next;
    });
  }, []);
  return [ready, onReady];
}

export interface SourcesEditorProps {
  chosen: readonly DailyTaskSource[];
  editable: boolean;
  onChange(list: DailyTaskSource[]): void;
  contexts(dbId: string): DatabaseContextValue | undefined;
}

/** "Add database", the missing sources, the chosen databases, then at most 30 others. */
export function SourcesEditor({ chosen, editable, onChange, contexts }: SourcesEditorProps) {
  const { indexDoc } = useWorkspace();
  const [query, setQuery] = useState("");
  const [searching, setSearching] = useState(false);
  const databases = listNodes(indexDoc)
    .filter((n) => n.kind === "database" && !isInTrash(indexDoc, n.id))
    .sort((a, b) => (a.title || "").localeCompare(b.title || ""));
  const pathOf = (id: string) => ancestorsOf(indexDoc, id).slice(0, -1).map((a) => a.title || "Untitled").join(" / ");
  const q = query.trim().toLowerCase();
  const matches = (n: IndexNode) => !q || (n.title || "Untitled database").toLowerCase().includes(q) || pathOf(n.id).toLowerCase().includes(q);
  const missing = chosen.filter((s) => !databases.some((n) => n.id === s.databaseId));
  const ids = new Set(chosen.map((s) => s.databaseId));
  const picked = chosen.map((s) => databases.find((n) => n.id === s.databaseId)).filter((n): n is IndexNode => !!n);
  const others = databases.filter((n) => !ids.has(n.id) && matches(n));
  const line = (n: IndexNode) => {
    const title = n.title || "Untitled database";
    const source = chosen.find((x) => x.databaseId === n.id);
    const ctx = contexts(n.id);
    const snap = ctx?.facade.snapshot();
    const noTask = !!snap && !findTaskProperty(snap.properties, snap.taskPropId);
    const path = pathOf(n.id);
    return (
      <div key={n.id}>
        <label className="flex items-center gap-2 py-1 text-sm">
          <input
            type="checkbox"
            aria-label={`Use ${title}`}
            disabled={!editable || (noTask && !source)}
            checked={!!source}
            onChange={(e) => onChange(e.target.checked ? [...chosen, { databaseId: n.id }] : chosen.filter((x) => x.databaseId !== n.id))}
          />
          {n.icon ? <IconGlyph value={n.icon} size={16} /> : null}
          <span className="truncate">{title}</span>
          {path ? <span className="truncate text-xs text-muted-foreground">{path}</span> : null}
        </label>
        {noTask ? <p className="ml-6 text-xs text-muted-foreground">Needs a Status or Checkbox property</p> : null}
        {source && !noTask ? (
          <SourceSettings
            source={source}
            ctx={ctx}
            editable={editable}
            onView={(viewId) => onChange(chosen.map((x) => (x.databaseId === n.id ? { databaseId: n.id, ...(viewId ? { viewId } : {}) } : x)))}
          />
        ) : null}
      </div>
    );
  };
  return (
    <>
      {searching ? (
        <input autoFocus aria-label="Search databases" placeholder="Search databases" className="w-full rounded border border-input bg-transparent px-2 py-1 text-sm" value={query} onChange={(e) => setQuery(e.target.value)} />
      ) : (
        <Button variant="secondary" size="sm" className="self-start" disabled={!editable} onClick={() => setSearching(true)}>
          Add database
        </Button>
      )}
      <div className="max-h-72 overflow-y-auto">
        {missing.map((s) => (
          <div key={s.databaseId} className="flex items-center gap-2 py-1 text-sm">
            <span className="flex-1 text-muted-foreground">Missing database</span>
            <span className="text-xs">Missing</span>
            <button type="button" className="text-xs underline" disabled={!editable} onClick={() => onChange(chosen.filter((x) => x.databaseId !== s.databaseId))}>
              Remove
            </button>
          </div>
        ))}
        {chosen.length === 0 ? <p className="text-sm text-muted-foreground">No sources yet</p> : null}
        {picked.map(line)}
        {databases.length === 0 ? (
          <p className="text-sm text-muted-foreground">No databases in this workspace yet</p>
        ) : others.length === 0 && q ? (
          <p className="text-sm text-muted-foreground">No databases match</p>
        ) : others.length ? (
          <>
            <div className="mt-2 text-xs font-medium text-muted-foreground">Other databases</div>
            {others.slice(0, 30).map(line)}
          </>
        ) : null}
      </div>
    </>
  );
}
