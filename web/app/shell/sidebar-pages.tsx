// The sidebar's list of the workspace's pages, folders and databases.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { ChevronsLeft, ChevronsRight, FileText, Folder, Plus, Table } from "lucide-react";
import type * as Y from "yjs";
import { nodeTitle } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { useObservable } from "@/app/kit/observable";
import { useWorkspace } from "@/app/workspace-provider";
import { useShell } from "@/app/shell/shell-context";
import { createPage } from "@/app/shell/new-page";
import { useIndexChildren, useIndexNode, useIndexSettings } from "@/app/shell/use-index-view";

function Row({ doc, id, depth, compact, currentId }: { doc: Y.Doc; id: string; depth: number; compact: boolean; currentId: string | null }) {
  const node = useIndexNode(doc, id);
  const { workspaceId } = useWorkspace();
  if (!node) return null;
  const fallback =
    node.kind === "folder" ? <Folder className="size-4" /> : node.kind === "database" ? <Table className="size-4" /> : <FileText className="size-4" />;
  const link =
    node.kind === "folder"
      ? { to: "/w/$workspaceId" as const, params: { workspaceId }, search: { folder: id } }
      : node.kind === "database"
        ? { to: "/w/$workspaceId/d/$dbId" as const, params: { workspaceId, dbId: id } }
        : { to: "/w/$workspaceId/p/$pageId" as const, params: { workspaceId, pageId: id } };
  return (
    <li>
      <Link
        {...(link as { to: string })}
        title={compact ? nodeTitle(node) : undefined}
        aria-current={currentId === id ? "page" : undefined}
        className={cn(
          "flex h-[29px] items-center gap-2 rounded-md pr-2 text-sm hover:bg-hover aria-[current=page]:bg-active",
          !node.title && !node.journalDate && "text-muted-foreground",
        )}
        style={{ paddingLeft: compact ? 16 : 8 + 20 * depth }}
      >
        <IconGlyph value={node.icon} size={16} fallback={fallback} />
        {compact ? null : <span className="truncate">{nodeTitle(node)}</span>}
      </Link>
      {compact || node.kind === "database" ? null : (
        <Children doc={doc} parentId={id} depth={depth + 1} compact={compact} currentId={currentId} />
      )}
    </li>
  );
}

function Children({ doc, parentId, depth, compact, currentId }: { doc: Y.Doc; parentId: string | null; depth: number; compact: boolean; currentId: string | null }) {
  const ids = useIndexChildren(doc, parentId);
  if (ids.length === 0) return null;
  return (
    <ul>
      {ids.map((id) => (
        <Row key={id} doc={doc} id={id} depth={depth} compact={compact} currentId={currentId} />
      ))}
    </ul>
  );
}

export function SidebarPages() {
  const { indexDoc, access, userId, workspaceId, info } = useWorkspace();
  const { sidebar, toggleSidebar, isMobile } = useShell();
  const mode = useObservable(sidebar.mode);
  const settings = useIndexSettings(indexDoc);
  const navigate = useNavigate();
  const { pageId } = useParams({ strict: false }) as { pageId?: string };
  const compact = mode === "collapsed";
  const newPage = () => {
    const id = createPage(indexDoc, access, userId);
    if (id) void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: id } });
  };
  return (
    <nav aria-label="Sidebar" className="flex h-full min-h-0 flex-col bg-sidebar text-sidebar-foreground">
      <div className="flex h-11 shrink-0 items-center gap-2 px-3">
        {compact ? null : <span className="min-w-0 flex-1 truncate text-sm font-semibold">{settings.name || info.name}</span>}
      </div>
      <div className="px-2">
        <Button variant="ghost" size="sm" className="w-full justify-start" onClick={newPage} aria-label="New page">
          <Plus />
          {compact ? null : "New page"}
        </Button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 py-2">
        <Children doc={indexDoc} parentId={null} depth={0} compact={compact} currentId={pageId ?? null} />
      </div>
      {isMobile ? null : (
        <div className="shrink-0 p-2">
          <Button
            variant="ghost"
            size="sm"
            className="w-full justify-start"
            onClick={toggleSidebar}
            aria-label={mode === "docked" ? "Collapse sidebar" : "Keep sidebar open"}
          >
            {mode === "docked" ? <ChevronsLeft /> : <ChevronsRight />}
            {compact ? null : mode === "docked" ? "Collapse sidebar" : "Keep sidebar open"}
          </Button>
        </div>
      )}
    </nav>
  );
}
