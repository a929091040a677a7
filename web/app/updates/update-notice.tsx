// Offers an available update and installs it once the store has saved
// everything it holds: the restart after an install waits for nothing.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { getPlatform } from "@/platform/use-session";
import type { InstallProgress, UpdateInfo } from "@/platform/types";
import { flushDocManagers } from "@/app/lifecycle-hooks";
import { dismissUpdate, updateCheckState, useUpdateSchedule } from "@/app/updates/use-update-check";

export const NOTICE_ID = "app-update";
export const FLUSH_BUDGET_MS = 5000;
export const DOWNLOAD_PAGE = "https://norvane.app/download";

export function downloadingText(version: string, p: InstallProgress): string {
  const base = `Downloading Norvane ${version}...`;
  if (!p.total) return base;
  return `${base} ${Math.min(100, Math.round((p.downloaded / p.total) * 100))}%`;
}

const within = <T,>(work: Promise<T>, ms: number): Promise<T | "timeout"> =>
  Promise.race([work, new Promise<"timeout">((r) => setTimeout(() => r("timeout"), Math.max(0, ms)))]);

export interface InstallDeps {
  /** Saves what the open documents hold, then the store; true when the store confirmed. */
  flushAll(budgetMs: number): Promise<boolean>;
  install(onProgress: (p: InstallProgress) => void): Promise<void>;
  notify: typeof toast;
  onRetry(): void;
}

/** The install steps with their notices; resolves when they have failed (on success the program restarts). */
export async function installUpdate(update: UpdateInfo, deps: InstallDeps): Promise<void> {
  const { notify } = deps;
  const errorActions = {
    id: NOTICE_ID,
    duration: Infinity,
    action: { label: "Try again", onClick: deps.onRetry },
    cancel: { label: "Later", onClick: dismissUpdate },
  };
  notify.loading(`Preparing Norvane ${update.version}...`, { id: NOTICE_ID, duration: Infinity });
  const saved = await deps.flushAll(FLUSH_BUDGET_MS).catch(() => false);
  if (!saved) {
    notify.error("Not updated", { ...errorActions, description: "Your notes aren't saved to the app's storage yet. Try again in a moment." });
    return;
  }
  try {
    await deps.install((p) => notify.loading(downloadingText(update.version, p), { id: NOTICE_ID, duration: Infinity }));
  } catch (err) {
    const text = err instanceof Error ? err.message : typeof err === "string" ? err : "";
    notify.error("Update failed", { ...errorActions, description: text || "Something went wrong." });
  }
}

export function UpdateNotice() {
  const { ctx } = useStore();
  useUpdateSchedule();
  const state = useSyncExternalStore(updateCheckState.subscribe, updateCheckState.get, updateCheckState.get);
  const installing = useRef(false);
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  const install = (update: UpdateInfo) => {
    const updates = getPlatform()?.updates;
    if (installing.current || !updates) return;
    installing.current = true;
    void installUpdate(update, {
      flushAll: async (budget) => {
        const start = Date.now();
        // The document managers hold edits the store has not seen yet.
        await within(flushDocManagers(), budget);
        const store = ctxRef.current;
        if (!store) return false;
        const confirmed = await within(store.flushMirror(Math.max(0, budget - (Date.now() - start))), budget - (Date.now() - start));
        return confirmed === true;
      },
      install: (onProgress) => updates.install(onProgress),
      notify: toast,
      onRetry: () => install(update),
    }).finally(() => {
      installing.current = false;
    });
  };

  const offer = !state.dismissed && !installing.current ? state.available : null;
  useEffect(() => {
    if (!offer) return;
    const title = `Norvane ${offer.version} is available`;
    if (!offer.canInstall) {
      toast(title, {
        id: NOTICE_ID,
        duration: Infinity,
        action: { label: "Download", onClick: () => void getPlatform()?.openExternal?.(DOWNLOAD_PAGE).catch(() => {}) },
        cancel: { label: "Later", onClick: dismissUpdate },
      });
    } else {
      toast(title, {
        id: NOTICE_ID,
        duration: Infinity,
        description: "See what's new after the update",
        action: { label: "Update", onClick: () => install(offer) },
        cancel: { label: "Later", onClick: dismissUpdate },
      });
    }
  }, [offer]);
  return null;
}
