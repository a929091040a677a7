// The main window's operations that the page may ask the shell for.
import { hasNativeBridge, invoke } from "@/platform/bridge";

type Call = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The window operations over a given command call (tests pass a fake). */
export function windowOps(call: Call = invoke) {
  return {
    show: async () => void (await call("fw:window.show", { label: "main" })),
    focus: async () => void (await call("fw:window.set_focus", { label: "main" })),
    minimize: async () => void (await call("fw:window.minimize", { label: "main" })),
    setTheme: async (theme: "light" | "dark" | null) => void (await call("fw:window.set_theme", { label: "main", theme })),
  };
}

export const showWindow = (): Promise<void> => windowOps().show();
export const focusWindow = (): Promise<void> => windowOps().focus();
export const minimizeWindow = (): Promise<void> => windowOps().minimize();
export const setWindowTheme = (theme: "light" | "dark" | null): Promise<void> => windowOps().setTheme(theme);

/** Shows and then focuses the window once the first screen has rendered. */
export async function revealWindow(): Promise<void> {
  if (!hasNativeBridge()) return;
  // The platform layer must exist once the window is up, so that a close
  // request finds the page's side of the handshake; loading it again is free.
  void import("@/platform/use-session").then((m) => m.loadDesktopPlatform()).catch(() => {});
  try {
    await showWindow();
    await focusWindow();
  } catch (e) {
    console.warn("could not show the window", e);
  }
}
