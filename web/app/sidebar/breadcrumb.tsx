// The page header's path: the workspace, each ancestor and the node itself.
import { Fragment } from "react";
import { Link } from "@tanstack/react-router";
import { ChevronRight } from "lucide-react";
import { ancestorsOf, nodeTitle, UNTITLED } from "@/content/index-doc";
import { useWorkspace } from "@/app/workspace-provider";
import { useIndexNodes, useIndexSettings } from "@/app/shell/use-index-view";

const crumb = "min-w-0 max-w-48 truncate rounded-sm px-1 text-muted-foreground hover:bg-hover hover:text-foreground";

export function Breadcrumb({ nodeId, fallbackTitle }: { nodeId: string; fallbackTitle?: string }) {
  const { workspaceId, indexDoc, info } = useWorkspace();
  useIndexNodes(indexDoc); // the path follows every change of a node on it
  const settings = useIndexSettings(indexDoc);
  const path = ancestorsOf(indexDoc, nodeId);
  const self = path.length > 0 && path[path.length - 1].id === nodeId ? path.pop()! : null;
  const selfTitle = self && (self.title || self.journalDate) ? nodeTitle(self) : fallbackTitle || UNTITLED;
  return (
    <nav aria-label="Breadcrumb" className="flex min-w-0 items-center gap-0.5 text-sm">
      <Link to="/w/$workspaceId" params={{ workspaceId }} className={crumb}>
        {settings.name || info.name}
      </Link>
      {path.map((n) => (
        <Fragment key={n.id}>
          <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
          {n.kind === "folder" ? (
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
          )}
        </Fragment>
      ))}
      <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
      <span aria-current="page" className="min-w-0 truncate px-1">
        {selfTitle}
      </span>
    </nav>
  );
}
