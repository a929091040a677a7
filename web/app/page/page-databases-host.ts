// The page's `databases` host for the editor: inline database blocks, the
// "/" menu's new databases (inline table, inline board, or a database page
// under this page), linking an existing database, and tables turned into
// databases.
import { useMemo } from "react";
import { getNode } from "@/content/index-doc";
import type { DatabasesHost } from "@/editor/views/embedded";
import { useWorkspace } from "@/app/workspace-provider";
import { useTreeActions } from "@/app/tree/use-tree-actions";
import { inlineDatabaseHost } from "@/app/page/database-blocks";
import { PAGE_READ_ONLY } from "@/app/page/page-read-only";
import { searchDatabases } from "@/app/page/page-search";
import { useTableToDatabase } from "@/app/page/table-to-database";

export const UNTITLED_DATABASE = "Untitled database";

export function usePageDatabasesHost(pageId: string, readOnly: boolean): DatabasesHost {
  const { indexDoc } = useWorkspace();
  const actions = useTreeActions();
  const createFromTable = useTableToDatabase(pageId, readOnly);
  return useMemo(() => {
    const host: DatabasesHost = {
      ...inlineDatabaseHost(pageId),
      async create(kind) {
        if (readOnly) throw new Error(PAGE_READ_ONLY);
        if (kind === "page") return actions.createDatabaseUnder(pageId, undefined, "table");
        return actions.createDatabaseUnder(pageId, UNTITLED_DATABASE, kind === "inline-board" ? "kanban" : "table");
      },
      livesHere: (id) => getNode(indexDoc, id)?.parentId === pageId,
    };
    // Through the tree actions: one undo step and the "Moved to trash" notice.
    if (!readOnly) host.trash = (id) => actions.trash(id);
    if (!readOnly) host.search = (query) => searchDatabases(indexDoc, query, pageId);
    if (createFromTable) host.createFromTable = createFromTable;
    return host;
  }, [actions, createFromTable, indexDoc, pageId, readOnly]);
}
