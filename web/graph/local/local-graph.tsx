// The page's "Local graph" toggle and the panel it opens, loaded only once
// toggled on.
import { Suspense, lazy, useEffect, useState, type ReactNode } from "react";
import { Waypoints } from "lucide-react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { useMediaQuery } from "@/app/kit/observable";
import { readLocal, writeLocal } from "@/app/shell/local-settings";
import { LOCAL_GRAPH_OPEN_KEY, WIDE_SCREEN } from "./local-graph-state";

const Dock = lazy(() => import("./local-graph-panel").then((m) => ({ default: m.LocalGraphDock })));
const SheetPanel = lazy(() => import("./local-graph-panel").then((m) => ({ default: m.LocalGraphSheet })));

const OPEN_EVENT = "norvane:open-local-graph";

/** Opens the local graph panel of the page on screen (for commands outside the page screen). */
export function openLocalGraph(): void {
  window.dispatchEvent(new Event(OPEN_EVENT));
}

export interface LocalGraph {
  toggle: ReactNode;
  /** The docked panel or the sheet, placed beside the page content. */
  panel: ReactNode;
}

export function useLocalGraph(pageId: string): LocalGraph {
  const wide = useMediaQuery(WIDE_SCREEN);
  const [docked, setDocked] = useState(() => readLocal(LOCAL_GRAPH_OPEN_KEY) === "1");
  const [sheet, setSheet] = useState(false);
  const open = wide ? docked : sheet;
  const set = (next: boolean) => {
    if (wide) {
      writeLocal(LOCAL_GRAPH_OPEN_KEY, next ? "1" : "0");
      setDocked(next);
    } else setSheet(next);
  };
  useEffect(() => {
    const onOpen = () => {
      if (wide) {
        writeLocal(LOCAL_GRAPH_OPEN_KEY, "1");
        setDocked(true);
      } else setSheet(true);
    };
    window.addEventListener(OPEN_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_EVENT, onOpen);
  }, [wide]);
  const toggle = (
    <Button
      variant="ghost"
      size="icon"
      aria-label="Local graph"
      title="Local graph"
      aria-pressed={open}
      className={cn(open && "bg-active")}
      onClick={() => set(!open)}
    >
      <Waypoints />
    </Button>
  );
  const panel = open ? (
    <Suspense fallback={null}>
      {wide ? <Dock pageId={pageId} onClose={() => set(false)} /> : <SheetPanel pageId={pageId} open onClose={() => set(false)} />}
    </Suspense>
  ) : null;
  return { toggle, panel };
}
