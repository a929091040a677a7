// The save indicator of the top bar: the workspace's save status, shown only
// when it matters.
import { useEffect, useState } from "react";
import { createObservable, useObservable, type Observable } from "@/app/kit/observable";
import type { SaveStatus } from "@/sync/doc-manager";

/** How long a save must run before "Saving…" shows. */
export const SAVING_DELAY_MS = 400;

const NO_STORE_ERROR = createObservable<unknown>(null);

/** The store's own save error, where the store reports one. */
function storeSaveError(store: unknown): Observable<unknown> {
  const candidate = (store as { saveError?: Observable<unknown> } | null)?.saveError;
  return candidate && typeof candidate.get === "function" && typeof candidate.subscribe === "function"
    ? candidate
    : NO_STORE_ERROR;
}

/** "error" while the store reports a save error, else the document manager's status. */
export function useSaveStatus(saveStatus: Observable<SaveStatus>, store: unknown): SaveStatus {
  const docs = useObservable(saveStatus);
  const storeError = useObservable(storeSaveError(store), (e) => Boolean(e));
  return storeError ? "error" : docs;
}

/** What the indicator shows for a status that has lasted `elapsed` ms. */
export function saveIndicatorText(status: SaveStatus, elapsedMs: number): string | null {
  if (status === "error") return "Changes aren't being saved";
  if (status === "saving" && elapsedMs >= SAVING_DELAY_MS) return "Saving…";
  return null;
}

export function SaveIndicator({ status }: { status: SaveStatus }) {
  const [settled, setSettled] = useState<SaveStatus | null>(null);
  useEffect(() => {
    setSettled(null);
    if (status !== "saving") return;
    const timer = setTimeout(() => setSettled(status), SAVING_DELAY_MS);
    return () => clearTimeout(timer);
  }, [status]);
  const text = saveIndicatorText(status, settled === status ? SAVING_DELAY_MS : 0);
  if (!text) return null;
  if (status === "error")
    return (
      <span role="alert" className="shrink-0 text-xs font-medium text-destructive" data-testid="save-indicator">
        {text}
      </span>
    );
  return (
    <span className="shrink-0 text-xs text-muted-foreground" data-testid="save-indicator">
      {text}
    </span>
  );
}
