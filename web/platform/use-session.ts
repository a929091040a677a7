// The platform registry: one slot holding the page's platform object,
// filled before the first render.
import type { Platform } from "@/platform/types";

/**
 * The platform object as callers find it. Only `kind` and `tokenStore` are
 * certain: tests fill the slot with stand-ins that have just those.
 */
export type PlatformLike = Pick<Platform, "kind" | "tokenStore"> & Partial<Omit<Platform, "kind" | "tokenStore">>;

declare global {
  interface Window {
    /** The platform object, for test automation only. */
    __NORVANE_PLATFORM__?: Platform;
  }
}

let slot: PlatformLike | null = null;
let loading: Promise<Platform> | null = null;

/** Creates the desktop platform once and puts it in the slot. */
export function loadDesktopPlatform(): Promise<Platform> {
  loading ??= import("@/platform/desktop").then(({ createDesktopPlatform }) => {
    const platform = createDesktopPlatform();
    slot = platform;
    if (typeof navigator !== "undefined" && navigator.webdriver && typeof window !== "undefined")
      window.__NORVANE_PLATFORM__ = platform;
    return platform;
  });
  return loading;
}

export function setPlatform(platform: PlatformLike | null): void {
  slot = platform;
}

export function getPlatform(): PlatformLike | null {
  return slot;
}

export function isAppPlatform(): boolean {
  return slot?.kind === "android" || slot?.kind === "desktop";
}
