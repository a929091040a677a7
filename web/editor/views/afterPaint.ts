// Heavy renderers (the highlighter's grammars, KaTeX, the diagram renderer)
// load only after the page in front of the user has been drawn: evaluating
// them takes the main thread for hundreds of milliseconds, which would
// otherwise hold back a freshly opened page's first paint.

/**
 * Resolves once the next two frames have been painted: the blocks' own
 * drawing, then the React parts their views mount near the screen (at once
 * where there are no frames).
 */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function" || typeof document === "undefined" || document.hidden) return resolve();
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)));
  });
}
