// Drawing the eye to an element named by the address: once the element is
// mounted, its node (or one of its note's blocks) flashes in the selection
// colour.

export const FOCUS_WAIT_MS = 6000;
export const FOCUS_BLOCK_WAIT_MS = 2000;
export const FOCUS_FLASH_MS = 1500;

function flash(el: HTMLElement, block: boolean): void {
  const keyframes = block
    ? [{ backgroundColor: "var(--selection, rgba(35,131,226,0.28))" }, { backgroundColor: "transparent" }]
    : [{ boxShadow: "0 0 0 4px var(--primary)" }, { boxShadow: "0 0 0 4px transparent" }];
  el.animate?.(keyframes, { duration: FOCUS_FLASH_MS, easing: "ease-out" });
}

/** Waits for the element (at most 6 s in all, 2 s more for the block) and flashes it; returns the function that stops waiting. */
export function flashCanvasElement(root: HTMLElement, elementId: string, blockId: string | null = null): () => void {
  const started = Date.now();
  let stage: "element" | "block" | "done" = "element";
  let blockDeadline = 0;
  let node: HTMLElement | null = null;
  const stop = () => {
    stage = "done";
    observer.disconnect();
    clearTimeout(timer);
  };
  const look = () => {
    if (stage === "element") {
      node = root.querySelector<HTMLElement>(`[data-element-id="${CSS.escape(elementId)}"]`);
      if (!node) return;
      if (!blockId) {
        stop();
        return flash(node, false);
      }
      stage = "block";
      blockDeadline = Date.now() + FOCUS_BLOCK_WAIT_MS;
      rearm();
    }
    if (stage === "block" && node) {
      const block = node.querySelector<HTMLElement>(`[data-id="${CSS.escape(blockId!)}"]`);
      if (block) {
        stop();
        flash(block, true);
      }
    }
  };
  const observer = new MutationObserver(look);
  let timer: ReturnType<typeof setTimeout>;
  const rearm = () => {
    clearTimeout(timer);
    const until = stage === "block" ? Math.min(blockDeadline, started + FOCUS_WAIT_MS) : started + FOCUS_WAIT_MS;
    timer = setTimeout(() => {
      // A note whose block never showed still gets the eye.
      if (stage === "block" && node) flash(node, false);
      stop();
    }, Math.max(0, until - Date.now()));
  };
  rearm();
  observer.observe(root, { childList: true, subtree: true });
  look();
  return stop;
}
