// Calls back once an element comes within a margin of the viewport. One
// observer serves every element with the same margin; where visibility cannot
// be observed the callback runs at once.

type Callback = () => void;

const observers = new Map<string, { observer: IntersectionObserver; callbacks: Map<Element, Callback> }>();

function observerFor(margin: string) {
  let entry = observers.get(margin);
  if (!entry) {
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
      { rootMargin: margin },
    );
    entry = { observer, callbacks };
    observers.set(margin, entry);
  }
  return entry;
}

/** Runs `callback` once when `element` is within `marginPx` of the viewport; returns the cancel. */
export function whenNearViewport(element: Element, callback: Callback, marginPx = 1200): () => void {
  if (typeof IntersectionObserver === "undefined") {
    callback();
    return () => {};
  }
  const { observer, callbacks } = observerFor(`${marginPx}px 0px ${marginPx}px 0px`);
  callbacks.set(element, callback);
  observer.observe(element);
  return () => {
    if (callbacks.delete(element)) observer.unobserve(element);
  };
}
