// What a database container needs from the open workspace, in one place for
// every host that shows a database (its screen, inline blocks, row pages,
// template editors and daily tasks).
import { useEffect, useMemo } from "react";
import { useQueryClient } from "@tanstack/react-query";
import type { ContainerInput } from "@/databases/screen/context";
import { showNotice } from "@/databases/screen/container";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyText } from "@/app/workspace-access";
import { serverFetch } from "@/accounts/server";
import { membersKey, useMemberNames } from "@/accounts/workspace-admin/queries";
import type { ServerRequest } from "@/databases/server-numbering";

const noRow = () => {};

/** The members person cells offer: those of a server workspace that syncs (the cache presence uses too), else null. */
export function useDatabaseMembers(): ReadonlyMap<string, string> | null {
  const { workspaceId, info, sync } = useWorkspace();
  const enabled = !!info.server && sync !== null;
  const client = useQueryClient();
  // Asked again whenever a database shows, so people who joined since are offered.
  useEffect(() => {
    if (enabled) void client.invalidateQueries({ queryKey: membersKey(workspaceId) });
  }, [client, enabled, workspaceId]);
  return useMemberNames(workspaceId, enabled);
}

/** The server's REST helper on a server workspace (an encrypted database numbers its rows through it), else nothing. */
export function useDatabaseRequest(): { request?: ServerRequest } {
  const { info } = useWorkspace();
  return useMemo(() => (info.server ? { request: serverFetch } : {}), [info.server]);
}

export function useDatabaseInput(
  dbId: string,
  lock: string | null,
  openRow: (rowId: string) => void = noRow,
  deleteBody?: (templateId: string) => Promise<void>,
): ContainerInput {
  const { workspaceId, indexDoc, access, userId, undo, docs, info } = useWorkspace();
  const members = useDatabaseMembers();
  const request = useDatabaseRequest();
  return useMemo<ContainerInput>(
    () => ({
      workspaceId,
      dbId,
      docs,
      index: indexDoc,
      indexUndo: undo,
      userId,
      server: !!info.server,
      ...request,
      workspaceReadOnly: access.readOnly,
      workspaceHint: access.reason ? readOnlyText(access.reason) : "This workspace is read-only",
      lock,
      notify: showNotice,
      openRow,
      ...(deleteBody ? { deleteBody } : {}),
      members,
    }),
    [workspaceId, dbId, docs, indexDoc, undo, userId, info.server, access.readOnly, access.reason, lock, openRow, deleteBody, members, request],
  );
}
