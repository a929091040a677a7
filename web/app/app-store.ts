// What the screens get from the store gate: the opened store, its role in
// this tab, and the workspace registry.
import { createContext, useContext } from "react";
import type { StartStore } from "@/app/start-workspace";
import type { WorkspaceRegistry } from "@/app/workspace-registry";
import type { Observable } from "@/app/kit/observable";
import type { OpenedStore } from "@/store";

export type StorePhase = "starting" | "ready" | "failed";

/** The store object as the screens use it. */
export interface AppStore extends StartStore {
  listDocs(prefix: string): Promise<string[]>;
  flush(): Promise<void>;
}

export interface StoreContextValue {
  /** The opened store's own context object (absent in tests that fake the store). */
  ctx?: OpenedStore;
  store: AppStore;
  mode: string;
  /** "owner" when this tab leads the store, else "client". */
  role: Observable<"owner" | "client">;
  paused: Observable<boolean>;
  phase: Observable<StorePhase>;
  phaseError: Observable<string | null>;
  registry: WorkspaceRegistry;
}

export const StoreContext = createContext<StoreContextValue | null>(null);

export function useStore(): StoreContextValue {
  const value = useContext(StoreContext);
  if (!value) throw new Error("useStore must be used within a StoreProvider");
  return value;
}
