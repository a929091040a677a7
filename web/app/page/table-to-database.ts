// The page's side of turning a table block into a database: a database under
// the page with a table view, filled from the table's text. A fill that fails
// moves the half-made database to the trash and passes the error on.
import { useMemo } from "react";
import type * as Y from "yjs";
import { fillFromTable, type TableText } from "@/databases/create";
import { trashNode } from "@/content/index-doc";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { useTreeActions } from "@/app/tree/use-tree-actions";
import type { TreeActions } from "@/app/tree/types";

/** Above this many rows the fill shows its progress notice. */
export const LARGE_TABLE_ROWS = 200;
const NOTICE_ID = "table-to-database";

export interface TableToDatabaseDeps {
  pageId: string;
  indexDoc: Y.Doc;
  userId: string;
  createDatabaseUnder: TreeActions["createDatabaseUnder"];
  openDatabase(id: string): Promise<{ doc: Y.Doc; release(): void }>;
  notices?: { loading(message: string, id: string): void; success(message: string, id: string): void; dismiss(id: string): void };
}

const toastNotices: NonNullable<TableToDatabaseDeps["notices"]> = {
  loading: (message, id) => void toast.loading(message, { id }),
  success: (message, id) => void toast.success(message, { id, duration: 2500 }),
  dismiss: (id) => void toast.dismiss(id),
};

/** Creates and fills a database from a table's text; resolves to its id. */
export async function createDatabaseFromTable(deps: TableToDatabaseDeps, input: TableText): Promise<string> {
  const notices = deps.notices ?? toastNotices;
  const large = input.rows.length > LARGE_TABLE_ROWS;
  if (large) notices.loading("Turning the table into a database…", NOTICE_ID);
  const id = await deps.createDatabaseUnder(deps.pageId, undefined, "table").catch((err: unknown) => {
    if (large) notices.dismiss(NOTICE_ID);
    throw err;
  });
  if (!id) {
    if (large) notices.dismiss(NOTICE_ID);
    throw new Error("The database could not be created");
  }
  try {
    const handle = await deps.openDatabase(id);
    try {
      await fillFromTable(handle.doc, deps.indexDoc, id, deps.userId, {}, input);
    } finally {
      handle.release();
    }
  } catch (err) {
    if (large) notices.dismiss(NOTICE_ID);
    trashNode(deps.indexDoc, id);
    throw err;
  }
  if (large) notices.success("Table turned into a database", NOTICE_ID);
  return id;
}

/** The page's `createFromTable`, or undefined on a read-only page. */
export function useTableToDatabase(pageId: string, readOnly: boolean): ((input: TableText) => Promise<string>) | undefined {
  const { indexDoc, docs, userId } = useWorkspace();
  const actions = useTreeActions();
  return useMemo(() => {
    if (readOnly) return undefined;
    const deps: TableToDatabaseDeps = {
      pageId,
      indexDoc,
      userId,
      createDatabaseUnder: actions.createDatabaseUnder,
      openDatabase: (id) => docs.openDatabase(id),
    };
    return (input: TableText) => createDatabaseFromTable(deps, input);
  }, [actions, docs, indexDoc, pageId, readOnly, userId]);
}
