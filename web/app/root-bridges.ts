// What the root route does for the whole page: follows the theme in the
// window frame, shows the window at first render, keeps in-app links in the
// app and sends the rest to the system, and hands dropped files to the
// element under the drop point.
import { useEffect, useLayoutEffect } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useTheme } from "@/app/kit/theme";
import { getPlatform } from "@/platform/use-session";
import { revealWindow, setWindowTheme } from "@/platform/window";
import { FILE_DROP_TARGET_ATTR, NATIVE_FILE_DROP_EVENT } from "@/platform/types";
import { serverOrigin } from "@/accounts/server";

const platform = getPlatform;

let revealed = false;

export function useWindowBridge(): void {
  const { resolvedTheme } = useTheme();
  // Both run while the first render commits, the theme first, so the window
  // shows in its theme before the page's effects and first style pass run.
  useLayoutEffect(() => {
    const p = platform();
    void Promise.resolve(p?.setStatusBar ? p.setStatusBar(resolvedTheme) : setWindowTheme(resolvedTheme)).catch(() => {});
  }, [resolvedTheme]);
  useLayoutEffect(() => {
    if (revealed) return;
    revealed = true;
    const p = platform();
    void Promise.resolve(p?.hideSplash ? p.hideSplash() : revealWindow()).catch(() => {});
  }, []);
}

/** Decides what a click on a link should do; exported for tests. */
export function linkAction(
  href: string,
  appOrigin: string,
  server: string,
): { kind: "ignore" } | { kind: "navigate"; to: string } | { kind: "external"; url: string } {
  let url: URL;
  try {
    url = new URL(href, appOrigin);
  } catch {
    return { kind: "ignore" };
  }
  // The app's own scheme has no origin in URL terms, so compare scheme and host.
  const origin = `${url.protocol}//${url.host}`;
  if (origin === appOrigin || (server && origin === server)) {
    if (url.pathname.startsWith("/w/")) return { kind: "navigate", to: url.pathname + url.search + url.hash };
    if (origin === appOrigin) return { kind: "ignore" };
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return { kind: "ignore" };
  return { kind: "external", url: url.href };
}

export function useLinkInterceptor(): void {
  const navigate = useNavigate();
  useEffect(() => {
    const onClick = (e: MouseEvent) => {
      if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
      const target = e.target instanceof Element ? e.target : null;
      const link = target?.closest("a[href]") as HTMLAnchorElement | null;
      if (!link || link.hasAttribute("download") || link.closest("[contenteditable='true']")) return;
      const action = linkAction(link.getAttribute("href") ?? "", `${location.protocol}//${location.host}`, serverOrigin());
      if (action.kind === "ignore") return;
      e.preventDefault();
      if (action.kind === "navigate") void navigate({ href: action.to });
      else void platform()?.openExternal?.(action.url).catch((err: unknown) => console.warn(err));
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, [navigate]);
}

export { NATIVE_FILE_DROP_EVENT };

export function useDropBridge(): void {
  useEffect(() => {
    const p = platform();
    if (!p?.onFileDrop) return;
    return p.onFileDrop((drop) => {
      // Only an element that takes files gets them read; a drop elsewhere reads nothing.
      const el = document.elementFromPoint(drop.x, drop.y);
      if (!el?.closest(`[${FILE_DROP_TARGET_ATTR}]`)) return false;
      void drop.read().then((files) => {
        if (files.length === 0 || !el.isConnected) return;
        el.dispatchEvent(
          new CustomEvent(NATIVE_FILE_DROP_EVENT, {
            bubbles: true,
            cancelable: true,
            detail: { files, clientX: drop.x, clientY: drop.y },
          }),
        );
      });
      return true;
    });
  }, []);
}
