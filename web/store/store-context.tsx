// The opened store as React context: the store object, this tab's role,
// whether saving is paused, and the workspace registry the provider is given.

import { createContext, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { OpenedStore } from "@/store/open-store";
import type { Store } from "@/store/store-api";
import type { Role } from "@/store/tab-store";

export const LAST_WORKSPACE_KEY = "last_workspace";

export interface StoreContextValue<W = unknown> {
  ctx: OpenedStore;
  store: Store;
  mode: "persistent";
  role: Role;
  paused: boolean;
  workspaces: readonly W[];
}

const StoreContext = createContext<StoreContextValue | null>(null);

export function StoreProvider<W>(props: { ctx: OpenedStore; workspaces?: readonly W[]; children?: ReactNode }) {
  const { ctx, workspaces } = props;
  const role = useSyncExternalStore(ctx.onRoleChange, ctx.role);
  const paused = useSyncExternalStore(ctx.onPausedChange, ctx.paused);
  const value = useMemo<StoreContextValue>(
    () => ({ ctx, store: ctx.store, mode: ctx.mode, role, paused, workspaces: workspaces ?? [] }),
    [ctx, role, paused, workspaces],
  );
  return <StoreContext.Provider value={value}>{props.children}</StoreContext.Provider>;
}

export function useStore<W = unknown>(): StoreContextValue<W> {
  const value = useContext(StoreContext);
  if (!value) throw new Error("useStore must be used within a StoreProvider");
  return value as StoreContextValue<W>;
}
