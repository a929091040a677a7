// Opens the store for the store gate: the storage connection from the shell,
// the worker probe (again, briefly, while a known store looks absent), the
// store cookie, then the tab's place in the store election.
import { createObservable } from "@/app/kit/observable";
import { invoke } from "@/platform/bridge";
import { getPlatform } from "@/platform/use-session";
import { probeStore, readStoreCookie, storeCookieWorks, writeStoreCookie, type StorageConnection } from "@/store";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import type { AppStore, StoreContextValue, StorePhase } from "@/app/app-store";

const PROBE_ATTEMPTS = 3;
const PROBE_RETRY_MS = 150;

async function storageConnection(): Promise<StorageConnection> {
  const platform = getPlatform();
  return platform?.storage ? platform.storage() : invoke<StorageConnection>("storage_connection");
}

export async function bootStore(): Promise<StoreContextValue> {
  const connection = await storageConnection();
  const cookie = readStoreCookie();
  let probed = await probeStore(connection);
  for (let attempt = 1; cookie && !probed.storeId && attempt < PROBE_ATTEMPTS; attempt++) {
    probed.discard();
    await new Promise((r) => setTimeout(r, PROBE_RETRY_MS));
    probed = await probeStore(connection);
  }
  if (probed.storeId && probed.storeId !== cookie && storeCookieWorks()) writeStoreCookie(probed.storeId);
  const opened = probed.open(probed.storeId ? { storeId: probed.storeId } : {});

  const phaseOf = () => opened.startup();
  const phase = createObservable<StorePhase>(phaseOf().phase);
  const phaseError = createObservable<string | null>(null);
  const syncPhase = () => {
    const p = phaseOf();
    phase.set(p.phase);
    phaseError.set(p.phase === "failed" ? p.error : null);
  };
  opened.onStartupChange(syncPhase);
  syncPhase();
  const role = createObservable<"owner" | "client">(opened.role() === "owner" ? "owner" : "client");
  opened.onRoleChange((r) => role.set(r === "owner" ? "owner" : "client"));
  const paused = createObservable(opened.paused());
  opened.onPausedChange((p) => paused.set(p));

  const store = Object.assign(Object.create(opened.store) as object, opened.store, {
    storeId: opened.storeId,
    flush: async () => {
      await opened.flushMirror();
    },
  }) as unknown as AppStore;
  return { ctx: opened, store, mode: opened.mode, role, paused, phase, phaseError, registry: new WorkspaceRegistry(store) };
}
