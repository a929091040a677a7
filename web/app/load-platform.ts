// Fills the platform registry before the first render.
import * as session from "@/platform/use-session";

export async function loadPlatform(): Promise<void> {
  const registry = session as unknown as { loadDesktopPlatform?: () => Promise<unknown> };
  if (registry.loadDesktopPlatform) await registry.loadDesktopPlatform();
}
