// A list of backlink groups: rendered whole up to 50, virtualised above,
// scrolling with the nearest scroll container of the page.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";

export const VIRTUALISE_ABOVE = 50;
export const GROUP_ESTIMATE_PX = 72;
export const GROUP_OVERSCAN = 6;

function scrollParent(el: HTMLElement | null): HTMLElement | null {
  return el?.closest<HTMLElement>("[data-page-scroll], [data-scroll-root]") ?? null;
}

function VirtualGroups({ count, render }: { count: number; render: (index: number) => ReactNode }) {
  const list = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    const el = list.current;
    const scroller = scrollParent(el);
    if (!el || !scroller) return;
    setMargin(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop);
  }, [count]);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollParent(list.current),
    estimateSize: () => GROUP_ESTIMATE_PX,
    overscan: GROUP_OVERSCAN,
    scrollMargin: margin,
    // Until the scroll container is measured, assume it is as tall as the window.
    initialRect: { width: 0, height: typeof window !== "undefined" ? window.innerHeight : 800 },
  });
  return (
    <div ref={list} data-virtual="" style={{ position: "relative", height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start - margin}px)` }}
        >
          {render(item.index)}
        </div>
      ))}
    </div>
  );
}

export function GroupList({ count, render }: { count: number; render: (index: number) => ReactNode }) {
  if (count > VIRTUALISE_ABOVE) return <VirtualGroups count={count} render={render} />;
  return <div>{Array.from({ length: count }, (_, i) => <div key={i}>{render(i)}</div>)}</div>;
}
