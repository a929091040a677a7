// Under the page body: the pages that link here ("Linked from") and the
// blocks that mention the title without linking it ("Unlinked mentions").
import { whenIdle } from "@/platform/idle";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Link } from "@tanstack/react-router";
import { ChevronDown, ChevronRight } from "lucide-react";
import { nodeTitle, type IndexNode } from "@/content/index-doc";
import { mentionTokens, type UnlinkedMention } from "@/store/link-index";
import { cn } from "@/app/kit/cn";
import { Button } from "@/app/kit/button";
import { readLocal, writeLocal } from "@/app/shell/local-settings";
import { getIndexView } from "@/app/shell/index-view";
import { useIndexChangeVersion } from "@/app/shell/use-index-view";
import { useWorkspace } from "@/app/workspace-provider";
import { NodeIcon } from "@/app/sidebar/node-icon";
import { GroupList } from "./group-list";
import { linkHit } from "./link-action";
import { useBacklinks, useUnlinkedMentions, hitKey, type BacklinkGroup, type Backlinks } from "./sources";

export const BACKLINKS_OPEN_KEY = "nv:backlinks-open";
export const UNLINKED_OPEN_KEY = "nv:unlinked-open";
export const IDLE_WAIT_MS = 500;
export const NO_IDLE_DELAY_MS = 50;
const LINES_SHOWN = 3;

/** True once the browser was idle (at most 500 ms), or 50 ms later where it has no idle callbacks. */
export function useIdleReady(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => whenIdle(() => setReady(true), { timeoutMs: IDLE_WAIT_MS, fallbackMs: NO_IDLE_DELAY_MS }), []);
  return ready;
}

/** Reads a node by id. */
export interface NodesById {
  get(id: string): IndexNode | undefined;
}

/** The workspace's nodes by id (read from the shared index view), and a value that changes with them. */
export function useNodeLookup() {
  const { indexDoc } = useWorkspace();
  const version = useIndexChangeVersion(indexDoc);
  return useMemo(() => {
    const view = getIndexView(indexDoc);
    const byId: NodesById = { get: (id) => view.node(id) ?? undefined };
    return { byId, nodeOf: (id: string) => view.node(id), version };
  }, [indexDoc, version]);
}

const isCanvasBlock = (blockId: string | null) => blockId !== null && blockId.startsWith("canvas:");

function PageLink({ pageId, blockId, className, children }: { pageId: string; blockId?: string | null; className?: string; children: ReactNode }) {
  const { workspaceId } = useWorkspace();
  const canvas = isCanvasBlock(blockId ?? null);
  return (
    <Link
      to="/w/$workspaceId/p/$pageId"
      params={{ workspaceId, pageId }}
      search={canvas ? { mode: "canvas" } : {}}
      hash={blockId && !canvas ? `block-${blockId}` : undefined}
      className={className}
    >
      {children}
    </Link>
  );
}

function Toggle({ open, onToggle, children, testId }: { open: boolean; onToggle: () => void; children: ReactNode; testId: string }) {
  return (
    <button
      type="button"
      aria-expanded={open}
      data-testid={testId}
      onClick={onToggle}
      className="flex items-center gap-1 rounded px-1 py-0.5 text-sm font-medium text-muted-foreground hover:bg-hover"
    >
      {open ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
      {children}
    </button>
  );
}

function Group({ group, byId }: { group: BacklinkGroup; byId: NodesById }) {
  const [all, setAll] = useState(false);
  const source = byId.get(group.sourceId);
  const parent = source?.parentId ? byId.get(source.parentId) : undefined;
  const lines = all ? group.lines : group.lines.slice(0, LINES_SHOWN);
  const rest = group.lines.length - lines.length;
  return (
    <div className="py-2" data-testid="backlink-group" data-source-id={group.sourceId}>
      <div className="flex min-w-0 items-center gap-1.5 text-sm">
        {source ? <NodeIcon node={source} size={16} /> : null}
        <PageLink pageId={group.sourceId} className="truncate font-medium hover:underline">
          {source ? nodeTitle(source) : "Untitled"}
        </PageLink>
        {parent ? <span className="truncate text-xs text-muted-foreground">in {nodeTitle(parent)}</span> : null}
      </div>
      <ul className="mt-1 space-y-0.5 pl-6">
        {lines.map((line, i) => (
          <li key={`${line.blockId ?? ""}:${i}`}>
            <PageLink
              pageId={group.sourceId}
              blockId={line.blockId}
              className="line-clamp-2 rounded px-1 text-sm text-muted-foreground hover:bg-hover hover:text-foreground"
            >
              {line.context || "…"}
            </PageLink>
          </li>
        ))}
      </ul>
      {rest > 0 ? (
        <button type="button" className="ml-6 mt-0.5 px-1 text-xs text-muted-foreground hover:underline" onClick={() => setAll(true)}>
          +{rest} more
        </button>
      ) : null}
    </div>
  );
}

/** The backlink groups, or nothing when there are none. */
export function BacklinkGroups({ backlinks, byId }: { backlinks: Backlinks; byId: NodesById }) {
  return (
    <GroupList count={backlinks.groups.length} render={(i) => <Group group={backlinks.groups[i]} byId={byId} />} />
  );
}

function Snippet({ hit }: { hit: UnlinkedMention }) {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const [start, end] of hit.ranges) {
    if (start > at) parts.push(hit.snippet.slice(at, start));
    parts.push(
      <mark key={start} className="rounded-sm bg-transparent font-semibold text-foreground">
        {hit.snippet.slice(start, end)}
      </mark>,
    );
    at = end;
  }
  if (at < hit.snippet.length) parts.push(hit.snippet.slice(at));
  return <span>{parts}</span>;
}

/** The unlinked-mentions section of a page whose title qualifies. */
export function UnlinkedMentionsSection({ pageId, title }: { pageId: string; title: string }) {
  const { workspaceId, docs, access } = useWorkspace();
  const { byId, nodeOf, version } = useNodeLookup();
  const [open, setOpen] = useState(() => readLocal(UNLINKED_OPEN_KEY) === "1");
  const mentions = useUnlinkedMentions(workspaceId, pageId, open, nodeOf, version);
  const toggle = () => {
    writeLocal(UNLINKED_OPEN_KEY, open ? "0" : "1");
    setOpen(!open);
  };
  return (
    <section aria-label="Unlinked mentions" className="mt-3" data-testid="unlinked-mentions">
      <Toggle open={open} onToggle={toggle} testId="unlinked-toggle">
        Unlinked mentions
        {open && mentions.loaded ? <span className="ml-1 tabular-nums" data-testid="unlinked-count">{mentions.hits.length}</span> : null}
      </Toggle>
      {open && mentions.loaded ? (
        mentions.hits.length === 0 ? (
          <p className="px-6 py-2 text-sm text-muted-foreground">No page mentions this title without linking it.</p>
        ) : (
          <ul className="space-y-1 py-1 pl-6">
            {mentions.hits.map((hit) => {
              const source = byId.get(hit.sourceId);
              const canvas = isCanvasBlock(hit.blockId);
              return (
                <li key={hitKey(hit)} className="rounded py-1" data-testid="unlinked-hit" data-source-id={hit.sourceId}>
                  <div className="text-sm font-medium">{source ? nodeTitle(source) : "Untitled"}</div>
                  <div className="flex items-start gap-2">
                    <p className="min-w-0 flex-1 text-sm text-muted-foreground">
                      <Snippet hit={hit} />
                    </p>
                    <Button asChild variant="ghost" size="sm">
                      <PageLink pageId={hit.sourceId} blockId={hit.blockId}>
                        Open
                      </PageLink>
                    </Button>
                    {!access.readOnly && !canvas ? (
                      <Button
                        variant="secondary"
                        size="sm"
                        onClick={() =>
                          void linkHit({
                            docs,
                            hit,
                            targetId: pageId,
                            targetTitle: title,
                            sourceTitle: source?.title || null,
                            hide: mentions.hide,
                            show: mentions.show,
                            reload: mentions.reload,
                          })
                        }
                      >
                        Link
                      </Button>
                    ) : null}
                  </div>
                </li>
              );
            })}
          </ul>
        )
      ) : null}
    </section>
  );
}

function Panel({ pageId }: { pageId: string }) {
  const { workspaceId } = useWorkspace();
  const { byId, nodeOf, version } = useNodeLookup();
  const backlinks = useBacklinks(workspaceId, pageId, nodeOf, version);
  const [open, setOpen] = useState(() => readLocal(BACKLINKS_OPEN_KEY) !== "0");
  const title = byId.get(pageId)?.title ?? "";
  const qualifies = mentionTokens(pageId, title) !== null;
  if (backlinks.count === 0 && !qualifies) return null;
  const toggle = () => {
    writeLocal(BACKLINKS_OPEN_KEY, open ? "0" : "1");
    setOpen(!open);
  };
  return (
    <div className={cn("mt-10 border-t border-border pt-4")} data-testid="backlinks-panel">
      <section aria-label="Linked from">
        <Toggle open={open} onToggle={toggle} testId="backlinks-toggle">
          Linked from <span className="ml-1 tabular-nums" data-testid="backlinks-count">{backlinks.count}</span>
        </Toggle>
        {open ? <BacklinkGroups backlinks={backlinks} byId={byId} /> : null}
      </section>
      {qualifies ? <UnlinkedMentionsSection pageId={pageId} title={title} /> : null}
    </div>
  );
}

/** The panel, rendered once the page has settled. */
export function BacklinksPanel({ pageId }: { pageId: string }) {
  const ready = useIdleReady();
  return ready ? <Panel pageId={pageId} /> : null;
}
