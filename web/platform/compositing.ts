// Composited layers while a screen needs them.
//
// On a machine without a GPU the shell paints the page without compositing:
// the engine would composite through a software GL there, which costs about
// 85 MB at rest and gives no speed to a page that scrolls and types. A screen
// that moves large layers on their own (the canvas, panned and zoomed by a
// transform) holds composited layers while it is shown. Elsewhere the engine
// composites always and the shell ignores the request.
import { useLayoutEffect } from "react";
import { hasNativeBridge, invoke } from "@/platform/bridge";

type Call = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/**
 * Layers stay on this long after the last holder lets go, so that going from
 * one canvas to another does not leave compositing and enter it again.
 */
export const RELEASE_DELAY_MS = 1500;

/** The holders of composited layers, and what the shell was last asked for. */
export function compositedLayers(call: Call, releaseDelay = RELEASE_DELAY_MS) {
  let holders = 0;
  let asked = false;
  let release: ReturnType<typeof setTimeout> | undefined;
  // One request at a time, in order: the shell applies the last one asked.
  let queue: Promise<unknown> = Promise.resolve();
  const ask = (on: boolean) => {
    if (on === asked) return;
    asked = on;
    queue = queue.then(() => call("compositing", { layers: on ? "on" : "off" })).catch(() => {});
  };
  return {
    /** Holds layers until the returned function is called (calling it again does nothing). */
    hold(): () => void {
      holders++;
      clearTimeout(release);
      release = undefined;
      ask(true);
      let held = true;
      return () => {
        if (!held) return;
        held = false;
        if (--holders > 0) return;
        release = setTimeout(() => {
          release = undefined;
          if (holders === 0) ask(false);
        }, releaseDelay);
      };
    },
    /** Resolves once every request so far has been answered. */
    settled: () => queue,
  };
}

let shared: ReturnType<typeof compositedLayers> | null = null;

/** Holds composited layers until the returned function is called. */
export function holdCompositedLayers(): () => void {
  if (!hasNativeBridge()) return () => {};
  shared ??= compositedLayers((command, args) => invoke(command, args));
  return shared.hold();
}

/** Holds composited layers while the calling component is mounted. */
export function useCompositedLayers(): void {
  useLayoutEffect(() => holdCompositedLayers(), []);
}
