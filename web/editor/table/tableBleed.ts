// Table boxes bleed into the page's side margins: "--qv-bleed-l" and
// "--qv-bleed-r" hold the distances between a table's block and the edges of
// the page's scroll container. One resize observer per scroll container keeps
// them current, measuring at most once per frame and never while a view is
// being built (the first measure waits for the next frame).
import { scrollContainerOf } from "../views/nearViewport";

interface Root {
  observer: ResizeObserver | null;
  boxes: Set<HTMLElement>;
  frame: number;
}

const roots = new Map<Element, Root>();
const rootOf = new WeakMap<HTMLElement, Element>();

function measure(root: Element, boxes: Iterable<HTMLElement>): void {
  const outer = root.getBoundingClientRect();
  const left = outer.left + root.clientLeft;
  const right = left + root.clientWidth;
  const writes: [HTMLElement, number, number][] = [];
  for (const box of boxes) {
    const holder = box.parentElement;
    if (!holder || !box.isConnected) continue;
    // Inside a column layout the box keeps to its column.
    const r = box.closest(".nv-column") ? null : holder.getBoundingClientRect();
    writes.push([box, r ? Math.max(0, Math.round(r.left - left)) : 0, r ? Math.max(0, Math.round(right - r.right)) : 0]);
  }
  for (const [box, l, r] of writes) {
    box.style.setProperty("--qv-bleed-l", `${l}px`);
    box.style.setProperty("--qv-bleed-r", `${r}px`);
  }
}

function schedule(root: Element, entry: Root): void {
  if (entry.frame) return;
  entry.frame = requestAnimationFrame(() => {
    entry.frame = 0;
    measure(root, entry.boxes);
  });
}

/** Keeps the box's bleed current; returns the stop. */
export function followBleed(box: HTMLElement): () => void {
  let stopped = false;
  const start = requestAnimationFrame(() => {
    if (stopped || !box.isConnected) return;
    const root = scrollContainerOf(box);
    if (!root) return;
    let entry = roots.get(root);
    if (!entry) {
      const made: Root = { observer: null, boxes: new Set(), frame: 0 };
      if (typeof ResizeObserver !== "undefined") {
        made.observer = new ResizeObserver(() => schedule(root, made));
        made.observer.observe(root);
      }
      roots.set(root, (entry = made));
    }
    entry.boxes.add(box);
    rootOf.set(box, root);
    // The page's text column can change width while its scroll container keeps its own.
    if (box.parentElement) entry.observer?.observe(box.parentElement);
    schedule(root, entry);
  });
  return () => {
    stopped = true;
    cancelAnimationFrame(start);
    const root = rootOf.get(box);
    const entry = root ? roots.get(root) : undefined;
    if (!root || !entry) return;
    entry.boxes.delete(box);
    if (box.parentElement) entry.observer?.unobserve(box.parentElement);
    if (entry.boxes.size === 0) {
      entry.observer?.disconnect();
      if (entry.frame) cancelAnimationFrame(entry.frame);
      roots.delete(root);
    }
  };
}
