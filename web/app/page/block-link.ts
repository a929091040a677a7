// Links to one block of a page by the address fragment.

/** The block id a fragment names ("#id" or "#block-id"), or null (canvas elements included). */
export function blockIdOfHash(hash: string): string | null {
  let raw = hash.startsWith("#") ? hash.slice(1) : hash;
  try {
    raw = decodeURIComponent(raw);
  } catch {
    return null;
  }
  if (!raw || raw.startsWith("canvas:")) return null;
  const id = raw.startsWith("block-") ? raw.slice("block-".length) : raw;
  return /^[A-Za-z0-9_-]+$/.test(id) ? id : null;
}

export const BLOCK_WAIT_MS = 6000;
export const BLOCK_FLASH_MS = 1500;

function findBlock(root: ParentNode, id: string): HTMLElement | null {
  return root.querySelector<HTMLElement>(`[data-id="${CSS.escape(id)}"]`);
}

/**
 * Waits up to 6 seconds for the block to appear under `root`, scrolls it to
 * the centre and flashes its background. Returns the function that stops
 * waiting.
 */
export function revealBlock(root: HTMLElement, id: string, waitMs = BLOCK_WAIT_MS): () => void {
  let done = false;
  const finish = (el: HTMLElement) => {
    done = true;
    observer.disconnect();
    clearTimeout(timer);
    el.scrollIntoView?.({ block: "center" });
    el.animate?.([{ backgroundColor: "var(--selection, rgba(35,131,226,0.28))" }, { backgroundColor: "transparent" }], {
      duration: BLOCK_FLASH_MS,
      easing: "ease-out",
    });
  };
  const observer = new MutationObserver(() => {
    const el = findBlock(root, id);
    if (el && !done) finish(el);
  });
  const timer = setTimeout(() => {
    done = true;
    observer.disconnect();
  }, waitMs);
  const now = findBlock(root, id);
  if (now) finish(now);
  else observer.observe(root, { childList: true, subtree: true });
  return () => {
    done = true;
    observer.disconnect();
    clearTimeout(timer);
  };
}
