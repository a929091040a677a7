// Calls back once an element comes within a margin of what its scroll
// container shows. One observer serves every element with the same scroll
// container and margin; where visibility cannot be observed the callback
// runs at once.

type Callback = () => void;

interface Watch {
  observer: IntersectionObserver;
  callbacks: Map<Element, Callback>;
}

const observers = new WeakMap<Element | Document, Map<number, Watch>>();
const rootCache = new WeakMap<Element, Element | null>();

function rootFor(within: Element): Element | null {
  if (rootCache.has(within)) return rootCache.get(within)!;
  const root = scrollContainerOf(within);
  if (within.isConnected) rootCache.set(within, root);
  return root;
}

/** The nearest ancestor that scrolls vertically, or null for the document. */
export function scrollContainerOf(element: Element | null): Element | null {
  for (let el = element?.parentElement ?? null; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === "auto" || overflow === "scroll" || overflow === "overlay") return el;
  }
  return null;
}

function watchFor(root: Element | null, margin: number): Watch {
  const key = root ?? document;
  let byMargin = observers.get(key);
  if (!byMargin) observers.set(key, (byMargin = new Map()));
  let watch = byMargin.get(margin);
  if (!watch) {
    const callbacks = new Map<Element, Callback>();
    const observer = new IntersectionObserver(
      (records) => {
        for (const record of records) {
          if (!record.isIntersecting) continue;
          const callback = callbacks.get(record.target);
          if (!callback) continue;
          callbacks.delete(record.target);
          observer.unobserve(record.target);
          callback();
        }
      },
      { root, rootMargin: `${margin}px 0px ${margin}px 0px` },
    );
    watch = { observer, callbacks };
    byMargin.set(margin, watch);
  }
  return watch;
}

/**
 * Runs `callback` once when `element` is within `marginPx` of the visible part
 * of the scroll container around `within` (the editor); returns the cancel.
 */
export function whenNearViewport(element: Element, callback: Callback, within: Element | null = null, marginPx = 1200): () => void {
  if (typeof IntersectionObserver === "undefined") {
    callback();
    return () => {};
  }
  const { observer, callbacks } = watchFor(rootFor(within ?? element), marginPx);
  callbacks.set(element, callback);
  observer.observe(element);
  return () => {
    if (callbacks.delete(element)) observer.unobserve(element);
  };
}
