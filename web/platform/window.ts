// The main window's operations that the page may ask the shell for.
import { hasNativeBridge, invoke } from "@/platform/bridge";

export async function showWindow(): Promise<void> {
  await invoke("fw:window.show", { label: "main" });
}

export async function focusWindow(): Promise<void> {
  await invoke("fw:window.set_focus", { label: "main" });
}

export async function minimizeWindow(): Promise<void> {
  await invoke("fw:window.minimize", { label: "main" });
}

export async function setWindowTheme(theme: "light" | "dark" | null): Promise<void> {
  await invoke("fw:window.set_theme", { label: "main", theme });
}

/** Shows and then focuses the window once the first screen has rendered. */
export async function revealWindow(): Promise<void> {
  if (!hasNativeBridge()) return;
  try {
    await showWindow();
    await focusWindow();
  } catch (e) {
    console.warn("could not show the window", e);
  }
}
