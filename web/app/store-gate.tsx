// Opens the local store before any screen that needs it, once per page load.
import { useEffect, useState, type ReactNode } from "react";
import { MessageScreen, reload } from "@/app/message-screen";
import { Skeleton } from "@/app/kit/skeleton";
import { useObservable } from "@/app/kit/observable";
import { StoreContext, type StoreContextValue } from "@/app/app-store";
import { installLifecycleHooks } from "@/app/lifecycle-hooks";
import { startBlobCollector } from "@/store/blob-gc-driver";

export type StoreBoot = () => Promise<StoreContextValue>;

let pending: Promise<StoreContextValue> | null = null;

/** The gate's result, computed once per page load; a second mount shares it. */
export function bootOnce(boot: StoreBoot): Promise<StoreContextValue> {
  if (!pending) pending = boot();
  return pending;
}

/** Forgets the shared result (tests only). */
export function resetStoreGate(): void {
  pending = null;
}

export function BusyBar() {
  return (
    <div className="flex h-full w-full items-center justify-center" aria-busy="true" data-testid="busy">
      <Skeleton pill className="h-2 w-48" />
    </div>
  );
}

function StartFailure({ message }: { message: string }) {
  return (
    <MessageScreen title="Norvane could not start" button="Reload" onButton={reload} testId="start-failure">
      <p className="mt-2 text-sm text-muted-foreground">{message}</p>
    </MessageScreen>
  );
}

function StorageFailure({ error }: { error: string | null }) {
  return (
    <MessageScreen title="Your notes can't be opened" button="Try again" onButton={reload} testId="storage-failure">
      <p className="mt-2 text-sm">
        Norvane can't open its storage right now, so it hasn't started. Your notes were not changed. Try again; if it
        keeps happening, restart the computer.
      </p>
      {error ? <p className="mt-2 text-sm text-muted-foreground">{error}</p> : null}
    </MessageScreen>
  );
}

function Ready({ value, children }: { value: StoreContextValue; children: ReactNode }) {
  const phase = useObservable(value.phase);
  const paused = useObservable(value.paused);
  const error = useObservable(value.phaseError);
  if (phase === "starting") return <BusyBar />;
  if (phase === "failed") return <StorageFailure error={error} />;
  return (
    <StoreContext.Provider value={value}>
      <div className="flex h-full flex-col">
        {paused ? (
          <div className="bg-amber-3 px-4 py-2 text-center text-sm" role="status">
            Saving is paused while another tab is busy. Your changes are kept for now.
          </div>
        ) : null}
        <div className="min-h-0 flex-1">{children}</div>
      </div>
    </StoreContext.Provider>
  );
}

export function StoreGate({ boot, children }: { boot: StoreBoot; children: ReactNode }) {
  const [state, setState] = useState<{ value?: StoreContextValue; error?: string }>({});
  useEffect(() => {
    let live = true;
    bootOnce(boot).then(
      (value) => {
        installLifecycleHooks(() => value.store.flush());
        // Files no document uses are cleaned up by the tab that owns the store.
        if (value.ctx) startBlobCollector(value);
        if (live) setState({ value });
      },
      (err: unknown) => live && setState({ error: err instanceof Error ? err.message : String(err) }),
    );
    return () => {
      live = false;
    };
  }, [boot]);
  if (state.error !== undefined) return <StartFailure message={state.error} />;
  if (!state.value) return <BusyBar />;
  return <Ready value={state.value}>{children}</Ready>;
}
