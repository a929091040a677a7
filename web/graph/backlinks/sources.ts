// The data of the backlinks panel: the pages that link here, grouped by
// source, and the blocks that name this page's title without linking it.
import { useCallback, useMemo, useState } from "react";
import type { IndexNode } from "@/content/index-doc";
import type { Backlink, UnlinkedMention } from "@/store/link-index";
import { useLinkReload } from "@/graph/links/link-source";

export const BACKLINKS_LIMIT = 1000;
export const MENTIONS_LIMIT = 50;
export const LINKS_RELOAD_MS = 200;

export interface BacklinkGroup {
  sourceId: string;
  lines: Backlink[];
}

type NodeLookup = (id: string) => Pick<IndexNode, "trashedAt"> | null | undefined;

/** A source counts while it is in the tree and not trashed itself. */
const liveSource = (nodeOf: NodeLookup, id: string) => {
  const node = nodeOf(id);
  return node !== null && node !== undefined && node.trashedAt === undefined;
};

/** Backlinks grouped by source in order of first appearance, without the page itself and gone sources. */
export function groupBacklinks(lines: readonly Backlink[], pageId: string, nodeOf: NodeLookup): BacklinkGroup[] {
  const groups = new Map<string, BacklinkGroup>();
  for (const line of lines) {
    if (line.sourceId === pageId || !liveSource(nodeOf, line.sourceId)) continue;
    const group = groups.get(line.sourceId);
    if (group) group.lines.push(line);
    else groups.set(line.sourceId, { sourceId: line.sourceId, lines: [line] });
  }
  return [...groups.values()];
}

export interface Backlinks {
  groups: BacklinkGroup[];
  /** The number of lines. */
  count: number;
}

export function useBacklinks(workspaceId: string, pageId: string, nodeOf: NodeLookup, treeVersion: unknown): Backlinks {
  const [lines, setLines] = useState<Backlink[]>([]);
  useLinkReload(
    workspaceId,
    LINKS_RELOAD_MS,
    async (store) => {
      const seq = await store.linksSeq(workspaceId);
      const found = (await store.backlinks(workspaceId, pageId, { limit: BACKLINKS_LIMIT })) as Backlink[];
      setLines(Array.isArray(found) ? found : []);
      return seq;
    },
    [pageId],
  );
  return useMemo(() => {
    const groups = groupBacklinks(lines, pageId, nodeOf);
    return { groups, count: groups.reduce((n, g) => n + g.lines.length, 0) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lines, pageId, treeVersion]);
}

export const hitKey = (hit: Pick<UnlinkedMention, "sourceId" | "blockId">) => `${hit.sourceId}\u0000${hit.blockId}`;

export interface UnlinkedMentions {
  hits: UnlinkedMention[];
  loaded: boolean;
  hide(hit: UnlinkedMention): void;
  show(hit: UnlinkedMention): void;
  reload(): void;
}

export function useUnlinkedMentions(
  workspaceId: string,
  pageId: string,
  open: boolean,
  nodeOf: NodeLookup,
  treeVersion: unknown,
): UnlinkedMentions {
  const [found, setFound] = useState<{ hits: UnlinkedMention[]; loaded: boolean }>({ hits: [], loaded: false });
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const reloader = useLinkReload(
    workspaceId,
    LINKS_RELOAD_MS,
    async (store) => {
      const hits = (await store.unlinkedMentions(workspaceId, pageId, { limit: MENTIONS_LIMIT })) as UnlinkedMention[];
      setFound({ hits: Array.isArray(hits) ? hits : [], loaded: true });
      return null;
    },
    [pageId],
    open,
  );
  const hide = useCallback((hit: UnlinkedMention) => setHidden((s) => new Set(s).add(hitKey(hit))), []);
  const show = useCallback(
    (hit: UnlinkedMention) =>
      setHidden((s) => {
        const next = new Set(s);
        next.delete(hitKey(hit));
        return next;
      }),
    [],
  );
  const reload = useCallback(() => void reloader.request(), [reloader]);
  const hits = useMemo(
    () => found.hits.filter((h) => liveSource(nodeOf, h.sourceId) && !hidden.has(hitKey(h))),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [found.hits, hidden, treeVersion],
  );
  return { hits, loaded: found.loaded, hide, show, reload };
}
