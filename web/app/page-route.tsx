// "/w/$workspaceId/p/$pageId": a page of the open workspace.
import { useEffect, useMemo } from "react";
import { useParams } from "@tanstack/react-router";
import { getNode, nodeTitle } from "@/content/index-doc";
import { setLastOpened } from "@/content/user-doc";
import { useWorkspace } from "@/app/workspace-provider";
import { WorkspaceNotFound } from "@/app/not-found";
import { useDocVersion } from "@/app/use-doc-version";

export function PageRoute() {
  const { pageId } = useParams({ strict: false }) as { pageId: string };
  const { indexDoc, userDoc, access } = useWorkspace();
  const version = useDocVersion(indexDoc);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const node = useMemo(() => getNode(indexDoc, pageId), [indexDoc, pageId, version]);
  useEffect(() => {
    if (!node || access.readOnly) return;
    userDoc.transact(() => setLastOpened(userDoc, pageId), "local");
  }, [access.readOnly, node?.id, pageId, userDoc]);
  if (!node) return <WorkspaceNotFound />;
  return (
    <div className="mx-auto max-w-3xl px-8 py-12" data-testid="page-screen" data-page-id={pageId}>
      <h1 className="text-3xl font-bold" data-testid="page-title">
        {nodeTitle(node)}
      </h1>
    </div>
  );
}
