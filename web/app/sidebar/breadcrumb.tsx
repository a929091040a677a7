// The page header's path: the workspace, each ancestor and the node itself.
import { Fragment } from "react";
import { Link } from "@tanstack/react-router";
import { ChevronRight } from "lucide-react";
import type * as Y from "yjs";
import { ancestorIdsOf, nodeTitle, UNTITLED } from "@/content/index-doc";
import { useWorkspace } from "@/app/workspace-provider";
import { useIndexNode, useIndexSettings, useStructureVersion } from "@/app/shell/use-index-view";

const crumb = "min-w-0 max-w-48 truncate rounded-sm px-1 text-muted-foreground hover:bg-hover hover:text-foreground";

export function Breadcrumb({ nodeId, fallbackTitle }: { nodeId: string; fallbackTitle?: string }) {
  const { workspaceId, indexDoc, info } = useWorkspace();
  // The path changes with the structure; each crumb follows its own node's title.
  useStructureVersion(indexDoc);
  const settings = useIndexSettings(indexDoc);
  const ids = ancestorIdsOf(indexDoc, nodeId);
  const selfId = ids.length > 0 && ids[ids.length - 1] === nodeId ? ids.pop()! : null;
  return (
    <nav aria-label="Breadcrumb" className="flex min-w-0 items-center gap-0.5 text-sm">
      <Link to="/w/$workspaceId" params={{ workspaceId }} className={crumb}>
        {settings.name || info.name}
      </Link>
      {ids.map((id) => (
        <Fragment key={id}>
          <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
          <Crumb workspaceId={workspaceId} indexDoc={indexDoc} id={id} />
        </Fragment>
      ))}
      <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
      <SelfCrumb indexDoc={indexDoc} id={selfId} fallbackTitle={fallbackTitle} />
    </nav>
  );
}

function Crumb({ workspaceId, indexDoc, id }: { workspaceId: string; indexDoc: Y.Doc; id: string }) {
  const n = useIndexNode(indexDoc, id);
  if (!n) return null;
  return n.kind === "folder" ? (
    <Link to="/w/$workspaceId" params={{ workspaceId }} search={{ folder: n.id }} className={crumb}>
      {nodeTitle(n)}
    </Link>
  ) : n.kind === "database" ? (
    <Link to="/w/$workspaceId/d/$dbId" params={{ workspaceId, dbId: n.id }} className={crumb}>
      {nodeTitle(n)}
    </Link>
  ) : (
    <Link to="/w/$workspaceId/p/$pageId" params={{ workspaceId, pageId: n.id }} className={crumb}>
      {nodeTitle(n)}
    </Link>
  );
}

function SelfCrumb({ indexDoc, id, fallbackTitle }: { indexDoc: Y.Doc; id: string | null; fallbackTitle?: string }) {
  const self = useIndexNode(indexDoc, id);
  const title = self && (self.title || self.journalDate) ? nodeTitle(self) : fallbackTitle || UNTITLED;
  return (
    <span aria-current="page" className="min-w-0 truncate px-1">
      {title}
    </span>
  );
}
