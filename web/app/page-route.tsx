// "/w/$workspaceId/p/$pageId": a page of the open workspace. Every page id
// gets a view of its own, so nothing of one page leaks into the next.
import { useParams } from "@tanstack/react-router";
import { PageScreen } from "@/app/page/page-screen";

export function PageRoute() {
  const { pageId } = useParams({ strict: false }) as { pageId: string };
  return <PageScreen key={pageId} pageId={pageId} />;
}
