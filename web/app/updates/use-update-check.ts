// The page's one update-check state: checks through the platform, single
// flight, with the user's "Later" remembered for the version it was given to.
import { useCallback, useEffect, useSyncExternalStore } from "react";
import { createObservable } from "@/app/kit/observable";
import { getPlatform } from "@/platform/use-session";
import type { UpdateInfo } from "@/platform/types";

export interface UpdateCheckState {
  checking: boolean;
  available: UpdateInfo | null;
  lastError: string | null;
  lastChecked: number | null;
  dismissed: boolean;
}

export const AUTO_CHECK_KEY = "norvane:auto-update-check";
export const FIRST_CHECK_MS = 10_000;
export const CHECK_EVERY_MS = 86_400_000;

interface Updates {
  check(): Promise<UpdateInfo | null>;
}

const initial: UpdateCheckState = { checking: false, available: null, lastError: null, lastChecked: null, dismissed: false };

export function createUpdateCheck(updates: () => Updates | undefined, now: () => number = Date.now) {
  const state = createObservable<UpdateCheckState>(initial);
  const patch = (p: Partial<UpdateCheckState>) => state.set({ ...state.get(), ...p });
  let running: Promise<void> | null = null;

  const check = (): Promise<void> => {
    const u = updates();
    if (!u) return Promise.resolve();
    if (running) return running;
    patch({ checking: true });
    running = (async () => {
      try {
        const found = await u.check();
        const before = state.get();
        const sameOffer = found !== null && before.available !== null && found.version === before.available.version;
        patch({ available: found, lastError: null, dismissed: before.dismissed && sameOffer });
      } catch (err) {
        const text = err instanceof Error ? err.message : typeof err === "string" ? err : "";
        patch({ lastError: text || "The update check failed" });
      } finally {
        patch({ checking: false, lastChecked: now() });
        running = null;
      }
    })();
    return running;
  };

  return {
    state,
    checkForUpdates: check,
    dismissUpdate: () => patch({ dismissed: true }),
    undismissUpdate: () => patch({ dismissed: false }),
  };
}

const pageCheck = createUpdateCheck(() => getPlatform()?.updates);
export const updateCheckState = pageCheck.state;
export const checkForUpdates = pageCheck.checkForUpdates;
export const dismissUpdate = pageCheck.dismissUpdate;
export const undismissUpdate = pageCheck.undismissUpdate;

// ---- Automatic checks -------------------------------------------------------

const autoListeners = new Set<() => void>();

export function autoUpdateCheckEnabled(): boolean {
  try {
    return window.localStorage.getItem(AUTO_CHECK_KEY) !== "0";
  } catch {
    return true;
  }
}

export function setAutoUpdateCheck(on: boolean): void {
  try {
    window.localStorage.setItem(AUTO_CHECK_KEY, on ? "1" : "0");
  } catch {
    // Storage refused: the choice is not kept.
  }
  for (const l of [...autoListeners]) l();
}

function subscribeAuto(fn: () => void): () => void {
  autoListeners.add(fn);
  return () => autoListeners.delete(fn);
}

export function useAutoUpdateCheck(): boolean {
  return useSyncExternalStore(subscribeAuto, autoUpdateCheckEnabled, () => true);
}

/** Checks 10 seconds after it starts and every 24 hours after that; returns the stop. */
export function scheduleUpdateChecks(check: () => Promise<void> = checkForUpdates): () => void {
  if (!getPlatform()?.updates) return () => {};
  let interval: ReturnType<typeof setInterval> | null = null;
  const first = setTimeout(() => {
    void check();
    interval = setInterval(() => void check(), CHECK_EVERY_MS);
  }, FIRST_CHECK_MS);
  return () => {
    clearTimeout(first);
    if (interval) clearInterval(interval);
  };
}

/** Runs the schedule while automatic checks are on and the view is shown. */
export function useUpdateSchedule(): void {
  const auto = useAutoUpdateCheck();
  useEffect(() => (auto ? scheduleUpdateChecks() : undefined), [auto]);
}

/** The settings page's view of the update check. */
export function useUpdateCheck() {
  const subscribe = useCallback((fn: () => void) => updateCheckState.subscribe(fn), []);
  const state = useSyncExternalStore(subscribe, updateCheckState.get, updateCheckState.get);
  const autoCheck = useAutoUpdateCheck();
  return { ...state, autoCheck, setAutoCheck: setAutoUpdateCheck, checkNow: checkForUpdates, available: state.available };
}
