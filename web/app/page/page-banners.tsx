// The trash banner and the review banner of a page.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import type { IndexNode } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { useWorkspace } from "@/app/workspace-provider";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { deleteForeverText, deleteForeverTitle } from "@/app/trash/trash-lines";
import { disabledFor } from "@/app/workspace-access";
import { PageAgentUndo } from "@/ai/agents/page-agent-undo";

export function TrashBanner({ node }: { node: IndexNode }) {
  const { access, workspaceId, info } = useWorkspace();
  const actions = useSidebarActions();
  const navigate = useNavigate();
  const [confirming, setConfirming] = useState(false);
  const locked = disabledFor(access.readOnly ? access.reason : null);
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 bg-destructive/10 px-4 py-2 text-sm" data-testid="trash-banner">
      <span className="min-w-0 flex-1">This page is in the trash</span>
      <Button size="sm" variant="secondary" {...locked} onClick={() => actions.restore(node.id)}>
        Restore
      </Button>
      <Button size="sm" variant="destructive" {...locked} onClick={() => setConfirming(true)}>
        Delete forever
      </Button>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={deleteForeverTitle(node.title)}
        description={deleteForeverText(info.server === true)}
        confirmLabel="Delete forever"
        onConfirm={() => {
          // The node leaves the index at once; its documents go in the background.
          void actions.deleteForever(node.id);
          void navigate({ to: "/w/$workspaceId/trash", params: { workspaceId } });
        }}
      />
    </div>
  );
}

/** The banner's text for a node written by the AI or captured and not yet reviewed, else null. */
export function reviewText(node: IndexNode): { text: string; host?: string; url?: string } | null {
  const o = node.origin;
  if (!o || o.reviewed || o.by === "user") return null;
  if (o.by === "capture") {
    let host: string | undefined;
    let url: string | undefined;
    try {
      const u = new URL(o.sourceUrl ?? "");
      if (u.protocol === "http:" || u.protocol === "https:") {
        host = u.host;
        url = u.href;
      }
    } catch {
      // No usable address: the banner names no source.
    }
    return { text: "Captured, not reviewed yet", host, url };
  }
  return { text: o.model ? `Written by AI (${o.model}), not reviewed yet` : "Written by AI, not reviewed yet" };
}

export function ReviewBanner({ node }: { node: IndexNode }) {
  const { access } = useWorkspace();
  const actions = useSidebarActions();
  const review = reviewText(node);
  if (!review) return null;
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 bg-primary/10 px-4 py-2 text-sm" data-testid="review-banner">
      <span className="min-w-0 flex-1">
        {review.text}
        {review.host ? (
          <>
            {" · "}
            <a href={review.url} target="_blank" rel="noreferrer noopener" className="underline">
              {review.host}
            </a>
          </>
        ) : null}
      </span>
      <Button
        size="sm"
        variant="secondary"
        {...disabledFor(access.reason)}
        onClick={() => actions.markReviewed(node.id)}
      >
        Mark reviewed
      </Button>
      <PageAgentUndo pageId={node.id} />
    </div>
  );
}
