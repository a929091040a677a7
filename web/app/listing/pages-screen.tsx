// The "Pages" screen of narrow windows: the sidebar as a full screen, its
// scroll position remembered until the application closes.
import { useLayoutEffect, useRef } from "react";
import { useWorkspace } from "@/app/workspace-provider";
import { TopBar } from "@/app/shell/top-bar";
import { Sidebar } from "@/app/sidebar/sidebar";

const positions = new Map<string, number>();

export function PageList() {
  const { workspaceId } = useWorkspace();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    el.scrollTop = positions.get(workspaceId) ?? 0;
    const onScroll = () => positions.set(workspaceId, el.scrollTop);
    el.addEventListener("scroll", onScroll, { passive: true });
    return () => el.removeEventListener("scroll", onScroll);
  }, [workspaceId]);
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="pages-screen">
      <TopBar title={<h1 className="text-base font-semibold">Pages</h1>} />
      <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto">
        <Sidebar variant="page" scrollRef={scrollRef} />
        <div aria-hidden className="h-24" />
      </div>
    </div>
  );
}
