// "/w/$workspaceId/graph": the whole workspace as a force-directed graph,
// with search, filters, a legend and a sortable list.
import { useEffect, useMemo, useRef, useState } from "react";
import { useSearch } from "@tanstack/react-router";
import { Crosshair, Filter, List, Network, RefreshCw } from "lucide-react";
import { toast } from "@/app/kit/toaster";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { useMediaQuery } from "@/app/kit/observable";
import { TopBar } from "@/app/shell/top-bar";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { registerCloseFlusher } from "@/app/lifecycle-hooks";
import { GRAPH_GROUPS, groupsPresent, legendColors } from "@/graph/groups";
import { createLayoutSaver, loadLayout, resetLayout, type LayoutStore } from "@/graph/layout-cache";
import { iconColorRgb, themeColors } from "@/graph/theme-colors";
import type { Graph, GraphNode } from "@/graph/types";
import { hasWebGL } from "@/graph/renderer/webgl";
import { findPages } from "./find-page";
import { graphCounts } from "./graph-counts";
import { GraphCanvas, type GraphCanvasHandle } from "./graph-canvas";
import { GraphList } from "./graph-list";
import { useGraphData } from "./use-graph-data";
import { useNodeOpener } from "./open-node";

export const WEBGL_NOTICE = "Graph needs WebGL";
const LEGEND_FOLDERS = 8;

function FindPage({ nodes, onPick }: { nodes: readonly GraphNode[]; onPick(node: GraphNode): void }) {
  const [query, setQuery] = useState("");
  const matches = useMemo(() => findPages(nodes, query), [nodes, query]);
  const pick = (node: GraphNode) => {
    setQuery("");
    onPick(node);
  };
  return (
    <div className="relative">
      <input
        type="search"
        value={query}
        placeholder="Find a page"
        aria-label="Find a page"
        className="h-8 w-56 rounded-md border border-border bg-background px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && matches[0]) {
            e.preventDefault();
            pick(matches[0]);
          } else if (e.key === "Escape") {
            setQuery("");
          }
        }}
      />
      {matches.length > 0 ? (
        <ul role="listbox" aria-label="Matching pages" className="absolute z-20 mt-1 w-72 rounded-md border border-border bg-popover p-1 shadow-md">
          {matches.map((n) => (
            <li key={n.id} role="option" aria-selected={false}>
              <button type="button" className="w-full truncate rounded px-2 py-1 text-left text-sm hover:bg-hover" onClick={() => pick(n)}>
                {n.title}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export interface FilterState {
  journals: boolean;
  rows: boolean;
  orphans: boolean;
  hierarchy: boolean;
  folders?: ReadonlySet<string>;
}

function Filters({ value, onChange, folders }: { value: FilterState; onChange(next: FilterState): void; folders: { id: string; title: string }[] }) {
  const toggles: { key: keyof Omit<FilterState, "folders">; label: string }[] = [
    { key: "journals", label: "Journals" },
    { key: "rows", label: "Database rows" },
    { key: "orphans", label: "Orphans (no links)" },
    { key: "hierarchy", label: "Hierarchy lines" },
  ];
  const chosen = value.folders;
  const toggleFolder = (id: string) => {
    const next = new Set(chosen ?? folders.map((f) => f.id));
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onChange({ ...value, folders: next.size === folders.length ? undefined : next });
  };
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" className="relative">
          <Filter /> Filters
          {chosen ? <span aria-label="Folder filter on" className="absolute top-1 right-1 size-1.5 rounded-full bg-primary" /> : null}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-60 p-2">
        <div className="space-y-1">
          {toggles.map((t) => (
            <label key={t.key} className="flex items-center gap-2 rounded px-1 py-0.5 text-sm">
              <input type="checkbox" checked={value[t.key]} onChange={() => onChange({ ...value, [t.key]: !value[t.key] })} />
              {t.label}
            </label>
          ))}
        </div>
        {folders.length > 0 ? (
          <div className="mt-2 border-t border-border pt-2">
            <div className="px-1 pb-1 text-xs font-medium text-muted-foreground">Folders</div>
            {folders.map((f) => (
              <label key={f.id} className="flex items-center gap-2 rounded px-1 py-0.5 text-sm">
                <input type="checkbox" checked={!chosen || chosen.has(f.id)} onChange={() => toggleFolder(f.id)} />
                <span className="truncate">{f.title || "Untitled"}</span>
              </label>
            ))}
          </div>
        ) : null}
      </PopoverContent>
    </Popover>
  );
}

export function Legend({ graph }: { graph: Graph }) {
  const colors = useMemo(() => themeColors(), []);
  const groups = groupsPresent(graph);
  const folders = legendColors(graph);
  const shown = folders.slice(0, LEGEND_FOLDERS);
  const dot = (color: string) => <span aria-hidden className="inline-block size-2.5 rounded-full" style={{ background: color }} />;
  return (
    <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-muted-foreground" data-testid="graph-legend">
      {groups.map((g) => (
        <span key={g} className="flex items-center gap-1">
          {dot(colors.groups[g])}
          {GRAPH_GROUPS.find((x) => x.group === g)?.label}
        </span>
      ))}
      {shown.map((f) => (
        <span key={f.id} className="flex items-center gap-1">
          {dot(iconColorRgb(f.color, colors))}
          {f.title}
        </span>
      ))}
      {folders.length > shown.length ? <span>+{folders.length - shown.length} more</span> : null}
    </div>
  );
}

export function GraphScreen() {
  const { workspaceId, indexDoc } = useWorkspace();
  const store = useStore().store as unknown as LayoutStore;
  const { focus } = useSearch({ strict: false }) as { focus?: string };
  const coarse = useMediaQuery("(pointer: coarse)");
  const webgl = useMemo(() => hasWebGL(), []);
  const [failed, setFailed] = useState(false);
  const [view, setView] = useState<"graph" | "list">(webgl ? "graph" : "list");
  const [filters, setFilters] = useState<FilterState>({ journals: true, rows: true, orphans: true, hierarchy: true });
  const { graph, loaded } = useGraphData(filters);
  const [selected, setSelected] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [cache, setCache] = useState<{ value: Readonly<Record<string, unknown>> | null } | null>(null);
  const canvas = useRef<GraphCanvasHandle>(null);
  const centred = useRef(false);
  const open = useNodeOpener();
  const treeNodes = useIndexNodes(indexDoc);
  const topFolders = useMemo(
    () => treeNodes.filter((n) => n.kind === "folder" && n.parentId === null && n.trashedAt === undefined).map((n) => ({ id: n.id, title: n.title })),
    [treeNodes],
  );

  const saver = useMemo(() => createLayoutSaver(store, workspaceId), [store, workspaceId]);
  useEffect(() => {
    const off = registerCloseFlusher(() => saver.flush());
    return () => {
      off();
      void saver.flush();
    };
  }, [saver]);

  useEffect(() => {
    let live = true;
    void loadLayout(store, workspaceId).then((value) => live && setCache({ value: value ?? null }));
    return () => {
      live = false;
    };
  }, [store, workspaceId]);

  const nodesById = useMemo(() => new Map(graph.nodes.map((n) => [n.id, n])), [graph]);
  const highlight = selected ?? focus ?? null;
  const drawable = webgl && !failed;
  const showGraph = view === "graph" && drawable;

  const chooseGraph = () => {
    if (!drawable) {
      toast.error(WEBGL_NOTICE, { id: "graph-webgl", action: { label: "Show list", onClick: () => setView("list") } });
      return;
    }
    setView("graph");
  };

  const onNodeClick = (id: string, newTab: boolean) => {
    const node = nodesById.get(id);
    if (!node) return;
    if (coarse && !newTab && selected !== id) {
      setSelected(id);
      return;
    }
    open(node);
  };

  const onSettled = (positions: Record<string, [number, number]>) => {
    saver.save(positions);
    setBusy(false);
    if (!centred.current) {
      centred.current = true;
      if (focus && nodesById.has(focus)) canvas.current?.centerOn(focus);
      else canvas.current?.fit();
    }
  };

  const relayout = () => {
    saver.cancel();
    void resetLayout(store, workspaceId);
    setBusy(true);
    centred.current = false;
    canvas.current?.relayout();
  };

  const card = selected ? nodesById.get(selected) : undefined;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="graph-screen">
      <TopBar title={<span className="truncate">Graph</span>} />
      <div className="flex flex-wrap items-center gap-2 border-b border-border px-4 py-2">
        <h1 className="mr-2 text-base font-semibold">Graph</h1>
        <p role="status" className="text-sm text-muted-foreground" data-testid="graph-counts">
          {loaded ? graphCounts(graph) : ""}
        </p>
        <div className="ml-auto flex flex-wrap items-center gap-1">
          <FindPage
            nodes={graph.nodes}
            onPick={(n) => {
              if (showGraph) {
                setSelected(n.id);
                canvas.current?.centerOn(n.id);
              } else open(n);
            }}
          />
          <div role="group" aria-label="View" className="flex rounded-md border border-border">
            <Button variant="ghost" size="sm" aria-pressed={view === "graph"} onClick={chooseGraph}>
              <Network /> Graph
            </Button>
            <Button variant="ghost" size="sm" aria-pressed={view === "list"} onClick={() => setView("list")}>
              <List /> List
            </Button>
          </div>
          <Button variant="ghost" size="sm" disabled={!showGraph} onClick={() => canvas.current?.fit()}>
            <Crosshair /> Fit
          </Button>
          <Button variant="ghost" size="sm" disabled={!showGraph || busy} aria-busy={busy} onClick={relayout}>
            <RefreshCw className={cn(busy && "animate-spin")} /> Re-layout
          </Button>
          <Filters value={filters} onChange={setFilters} folders={topFolders} />
        </div>
      </div>
      <div className="px-4 py-1.5">
        <Legend graph={graph} />
      </div>
      <div className="relative flex min-h-0 flex-1 flex-col">
        {!drawable ? (
          <p className="px-4 py-1 text-sm text-muted-foreground" data-testid="graph-webgl-notice">
            {WEBGL_NOTICE}
          </p>
        ) : null}
        {loaded && graph.edges.length === 0 ? (
          <p className="px-4 py-2 text-sm text-muted-foreground">No links yet. Type [[ in a page to link another page.</p>
        ) : null}
        {showGraph && cache && loaded ? (
          <div className="relative min-h-0 flex-1">
            <GraphCanvas
              ref={canvas}
              graph={graph}
              cached={cache.value}
              highlight={highlight}
              onNodeClick={onNodeClick}
              onSettled={onSettled}
              onLayout={(state) => state === "running" || setBusy(false)}
              onDragEnd={(positions) => saver.save(positions)}
              onFailed={() => {
                setFailed(true);
                setView("list");
                toast.error(WEBGL_NOTICE, { id: "graph-webgl" });
              }}
            />
            {card ? (
              <div className="absolute bottom-4 left-4 w-64 rounded-lg border border-border bg-popover p-3 shadow-md" data-testid="graph-card">
                <div className="truncate text-sm font-medium">{card.title}</div>
                <div className="text-xs text-muted-foreground">
                  {card.linksIn} in, {card.linksOut} out
                </div>
                <Button className="mt-2" size="sm" onClick={() => open(card)}>
                  Open
                </Button>
              </div>
            ) : null}
          </div>
        ) : null}
        {view === "list" || !drawable ? <GraphList nodes={graph.nodes} onOpen={open} /> : null}
      </div>
    </div>
  );
}
