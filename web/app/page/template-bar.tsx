// The bar under an empty page: fill it from one of the workspace's templates.
import { useEffect, useState } from "react";
import { Link } from "@tanstack/react-router";
import { LayoutTemplate } from "lucide-react";
import { isEmptyPage } from "@/content/blocks";
import { applyTemplateToPage } from "@/content/templates";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { usePageDoc } from "@/app/page/page-body";
import { runTemplateAction, templateName, useTemplates, useTemplateWorkspace } from "@/app/templates/template-workspace";

export const TEMPLATE_BAR_LIMIT = 4;

/** Whether the page's body is empty, following its changes. */
function useEmptyBody(pageId: string): boolean {
  const doc = usePageDoc(pageId);
  const [empty, setEmpty] = useState(false);
  useEffect(() => {
    if (!doc) return setEmpty(false);
    const check = () => setEmpty(isEmptyPage(doc));
    check();
    doc.on("update", check);
    return () => doc.off("update", check);
  }, [doc]);
  return empty;
}

export function TemplateBar({ pageId }: { pageId: string }) {
  const { workspaceId, access } = useWorkspace();
  const templates = useTemplates();
  const ws = useTemplateWorkspace();
  const empty = useEmptyBody(pageId);
  if (!empty || templates.length === 0) return null;
  return (
    <div className="mt-2 flex flex-wrap items-center gap-1.5 text-sm text-muted-foreground" data-testid="template-bar">
      <LayoutTemplate className="size-4" aria-hidden />
      <span>Use template:</span>
      {templates.slice(0, TEMPLATE_BAR_LIMIT).map((t) => (
        <Button
          key={t.id}
          variant="ghost"
          size="sm"
          className="h-7"
          onClick={() => void runTemplateAction(access.readOnly, () => applyTemplateToPage(ws, pageId, t.id))}
        >
          {templateName(t)}
        </Button>
      ))}
      <Button variant="ghost" size="sm" className="h-7" asChild>
        <Link to="/w/$workspaceId/templates" params={{ workspaceId }}>
          More…
        </Link>
      </Button>
    </div>
  );
}
