// Beside a page: its neighbourhood in the graph and the pages that link to
// it. Docked on wide screens, a sheet from the right on narrow ones.
import { useMemo, useRef, useState } from "react";
import { Link } from "@tanstack/react-router";
import { X } from "lucide-react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "@/app/kit/sheet";
import { ResizeHandle, useStoredWidth } from "@/app/shell/resize-handle";
import { useWorkspace } from "@/app/workspace-provider";
import { buildGraph, neighbourhood, MAX_NEIGHBOURHOOD } from "@/graph/build";
import { mentionTokens } from "@/store/link-index";
import { hasWebGL } from "@/graph/renderer/webgl";
import { BacklinkGroups, UnlinkedMentionsSection, useNodeLookup } from "@/graph/backlinks/backlinks-panel";
import { useBacklinks } from "@/graph/backlinks/sources";
import { useIndexNodes, useIndexSettings } from "@/app/shell/use-index-view";
import { GraphCanvas, type GraphCanvasHandle } from "@/graph/screen/graph-canvas";
import { graphCounts } from "@/graph/screen/graph-counts";
import { useLinkGraph } from "@/graph/screen/use-graph-data";
import { useNodeOpener } from "@/graph/screen/open-node";
import { LOCAL_GRAPH_WIDTH, LOCAL_GRAPH_WIDTH_KEY } from "./local-graph-state";

type Tab = "graph" | "linked";

function GraphTab({ pageId }: { pageId: string }) {
  const { workspaceId, indexDoc } = useWorkspace();
  const nodes = useIndexNodes(indexDoc);
  const settings = useIndexSettings(indexDoc);
  const links = useLinkGraph(workspaceId);
  const [depth, setDepth] = useState<1 | 2>(1);
  const [selected, setSelected] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const webgl = useMemo(() => hasWebGL(), []);
  const canvas = useRef<GraphCanvasHandle>(null);
  const open = useNodeOpener();
  const graph = useMemo(() => {
    const whole = buildGraph(nodes, links.edges, {
      journals: true,
      rows: true,
      orphans: true,
      hierarchy: false,
      inboxFolderId: settings.inboxFolderId,
      archiveFolderId: settings.archiveFolderId,
    });
    return neighbourhood(whole, pageId, depth, MAX_NEIGHBOURHOOD);
  }, [nodes, links.edges, settings.inboxFolderId, settings.archiveFolderId, pageId, depth]);
  const neighbours = graph.nodes.filter((n) => n.id !== pageId);
  const drawable = webgl && !failed;

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex items-center gap-1 px-3 py-2">
        {([1, 2] as const).map((d) => (
          <Button key={d} variant={depth === d ? "secondary" : "ghost"} size="sm" aria-pressed={depth === d} onClick={() => setDepth(d)}>
            Depth {d}
          </Button>
        ))}
        <span role="status" className="ml-auto text-xs text-muted-foreground" data-testid="local-graph-counts">
          {links.loaded ? graphCounts(graph) : ""}
        </span>
      </div>
      {drawable && links.loaded ? (
        <div className="relative h-64 shrink-0 border-y border-border">
          <GraphCanvas
            key={depth}
            ref={canvas}
            recordAs="localGraphLayout"
            graph={graph}
            highlight={selected ?? pageId}
            onNodeClick={(id) => {
              const node = graph.nodes.find((n) => n.id === id);
              if (node) open(node);
            }}
            onSettled={() => canvas.current?.fit()}
            onFailed={() => setFailed(true)}
          />
        </div>
      ) : null}
      <ul className="min-h-0 flex-1 overflow-y-auto px-2 py-2" aria-label="Neighbours" data-testid="local-graph-neighbours">
        {neighbours.map((n) => (
          <li key={n.id}>
            <button
              type="button"
              className={cn("w-full truncate rounded px-2 py-1 text-left text-sm hover:bg-hover", selected === n.id && "bg-active")}
              onMouseEnter={() => setSelected(n.id)}
              onMouseLeave={() => setSelected(null)}
              onClick={() => open(n)}
            >
              {n.title}
            </button>
          </li>
        ))}
      </ul>
      <div className="border-t border-border px-3 py-2">
        <Button asChild variant="ghost" size="sm">
          <Link to="/w/$workspaceId/graph" params={{ workspaceId }} search={{ focus: pageId }}>
            Open full graph
          </Link>
        </Button>
      </div>
    </div>
  );
}

function LinkedTab({ pageId }: { pageId: string }) {
  const { workspaceId } = useWorkspace();
  const { byId, nodeOf, version } = useNodeLookup();
  const backlinks = useBacklinks(workspaceId, pageId, nodeOf, version);
  const title = byId.get(pageId)?.title ?? "";
  return (
    <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2" data-scroll-root="">
      {backlinks.count === 0 ? <p className="py-2 text-sm text-muted-foreground">No page links here yet.</p> : <BacklinkGroups backlinks={backlinks} byId={byId} />}
      {mentionTokens(pageId, title) !== null ? <UnlinkedMentionsSection pageId={pageId} title={title} /> : null}
    </div>
  );
}

function PanelBody({ pageId, onClose }: { pageId: string; onClose(): void }) {
  const [tab, setTab] = useState<Tab>("graph");
  const { workspaceId } = useWorkspace();
  const { nodeOf, version } = useNodeLookup();
  const backlinks = useBacklinks(workspaceId, pageId, nodeOf, version);
  const tabs: { id: Tab; label: string }[] = [
    { id: "graph", label: "Graph" },
    { id: "linked", label: `Linked from ${backlinks.count}` },
  ];
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="local-graph">
      <div className="flex items-center gap-1 border-b border-border px-2 py-1.5">
        <div role="tablist" aria-label="Local graph" className="flex gap-1">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              className={cn("rounded px-2 py-1 text-sm", tab === t.id ? "bg-active font-medium" : "text-muted-foreground hover:bg-hover")}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <Button variant="ghost" size="icon" className="ml-auto" aria-label="Close local graph" title="Close local graph" onClick={onClose}>
          <X />
        </Button>
      </div>
      {tab === "graph" ? <GraphTab pageId={pageId} /> : <LinkedTab pageId={pageId} />}
    </div>
  );
}

/** The docked panel, resizable by its left edge. */
export function LocalGraphDock({ pageId, onClose }: { pageId: string; onClose(): void }) {
  const [width, setWidth] = useStoredWidth(LOCAL_GRAPH_WIDTH_KEY, LOCAL_GRAPH_WIDTH);
  return (
    <aside className="relative shrink-0 border-l border-border bg-background" style={{ width }} aria-label="Local graph">
      <ResizeHandle
        label="Resize local graph"
        width={width}
        range={LOCAL_GRAPH_WIDTH}
        direction={-1}
        keySteps={[16, 64]}
        onWidth={setWidth}
        className="-left-0.5"
      />
      <PanelBody pageId={pageId} onClose={onClose} />
    </aside>
  );
}

/** The sheet of narrow screens. */
export function LocalGraphSheet({ pageId, open, onClose }: { pageId: string; open: boolean; onClose(): void }) {
  return (
    <Sheet open={open} onOpenChange={(o) => (o ? undefined : onClose())}>
      <SheetContent side="right" className="flex w-[min(100vw,420px)] flex-col p-0">
        <SheetHeader className="sr-only">
          <SheetTitle>Local graph</SheetTitle>
          <SheetDescription>This page and the pages it links to or is linked from.</SheetDescription>
        </SheetHeader>
        <PanelBody pageId={pageId} onClose={onClose} />
      </SheetContent>
    </Sheet>
  );
}
