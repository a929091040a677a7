// The sidebar's sync status entry: one dot and one line for the open workspace.
import type * as Y from "yjs";
import { Link } from "@tanstack/react-router";
import { getNode, nodeTitle } from "@/content/index-doc";
import { tryParseDocName } from "@/content/names";
import { useObservable } from "@/app/kit/observable";
import { cn } from "@/app/kit/cn";
import type { SyncEngine } from "@/sync/sync-engine";
import type { BlobUploadQueue } from "@/sync/uploads/blob-upload-queue";
import { createObservable } from "@/app/kit/observable";
import { statusText, type StatusTone } from "@/sync/status";

const DOT: Record<StatusTone, string> = {
  ok: "bg-success",
  busy: "bg-primary animate-pulse",
  idle: "bg-muted-foreground",
  warn: "bg-warning",
  danger: "bg-destructive",
};

/** The titles of the pages that can't sync, for the entry's explanation. */
function refusedTitles(index: Y.Doc, names: readonly string[]): string[] {
  return names.map((name) => {
    const parsed = tryParseDocName(name);
    const id = parsed && "id" in parsed ? (parsed as { id: string }).id : null;
    const node = id ? getNode(index, id) : null;
    return node ? nodeTitle(node) || "Untitled" : name;
  });
}

const noPause = createObservable(null);
const noCounts = createObservable({ queued: 0, uploading: 0, retrying: 0, failed: 0 });

export function SyncStatusEntry({
  engine,
  indexDoc,
  compact,
  uploads = null,
  openSync,
}: {
  engine: SyncEngine;
  indexDoc: Y.Doc;
  compact: boolean;
  uploads?: BlobUploadQueue | null;
  openSync?: () => void;
}) {
  const status = useObservable(engine.status);
  const paused = useObservable(uploads?.paused ?? noPause);
  const counts = useObservable(uploads?.counts ?? noCounts);
  const pending = useObservable(engine.pending);
  const progress = useObservable(engine.progress);
  const errors = useObservable(engine.errors);
  const pages = Math.max(progress ? progress.total - progress.done : 0, pending);
  const { text, tone, opensSync } = statusText(status, pages, uploads ? { paused, counts } : null);
  const title = status === "error" ? `${text}: ${refusedTitles(indexDoc, errors).join(", ")}` : text;
  const content = (
    <>
      <span aria-hidden className={cn("size-2 shrink-0 rounded-full", DOT[tone])} />
      {compact ? null : <span className="truncate">{text}</span>}
    </>
  );
  const box = "flex h-[29px] items-center gap-2 rounded-md px-2 text-sm";
  // A refused session is mended by signing in again.
  if (status === "unauthorized")
    return (
      <Link to="/sign-in" className={cn(box, "hover:bg-hover")} title={title} data-testid="sync-status" data-status={status}>
        {content}
      </Link>
    );
  if (opensSync && openSync)
    return (
      <button type="button" onClick={openSync} className={cn(box, "w-full hover:bg-hover")} title={title} data-testid="sync-status" data-status={status}>
        {content}
      </button>
    );
  return (
    <div className={box} title={title} data-testid="sync-status" data-status={status}>
      {content}
    </div>
  );
}
