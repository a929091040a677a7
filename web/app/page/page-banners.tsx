// The trash banner and the review banner of a page.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { deleteNodeForever, restoreNode, setReviewed, type IndexNode } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { useWorkspace } from "@/app/workspace-provider";
import { useStore } from "@/app/app-store";
import { dbDocName, pageDocName } from "@/content/names";
import { disabledFor } from "@/app/workspace-access";
import { runEdit, showEditError } from "@/app/shell/read-only";

export function TrashBanner({ node }: { node: IndexNode }) {
  const { indexDoc, access, workspaceId, info } = useWorkspace();
  const { store } = useStore();
  const navigate = useNavigate();
  const [confirming, setConfirming] = useState(false);
  const act = (fn: () => void) => {
    try {
      runEdit(access, fn);
    } catch (err) {
      showEditError(err);
    }
  };
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 bg-destructive/10 px-4 py-2 text-sm" data-testid="trash-banner">
      <span className="min-w-0 flex-1">This page is in the trash</span>
      <Button size="sm" variant="secondary" onClick={() => act(() => restoreNode(indexDoc, node.id))}>
        Restore
      </Button>
      <Button size="sm" variant="destructive" onClick={() => (access.readOnly ? act(() => {}) : setConfirming(true))}>
        Delete forever
      </Button>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Delete this page forever?"
        description={
          info.server
            ? "It and everything inside it will be deleted from this device now, and from the server after 30 days. This can't be undone."
            : "The page and its content will be removed from this device. This can't be undone."
        }
        confirmLabel="Delete forever"
        onConfirm={() => {
          act(() => {
            const gone = deleteNodeForever(indexDoc, node.id);
            void navigate({ to: "/w/$workspaceId", params: { workspaceId } });
            const deleteDoc = (store as { deleteDoc?: (name: string) => Promise<void> }).deleteDoc;
            if (deleteDoc) {
              const names = [...gone.pages.map((id) => pageDocName(workspaceId, id)), ...gone.databases.map((id) => dbDocName(workspaceId, id))];
              for (const name of names) void deleteDoc.call(store, name).catch(() => {});
            }
          });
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
  const { indexDoc, access } = useWorkspace();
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
        onClick={() => {
          try {
            runEdit(access, () => setReviewed(indexDoc, node.id, true));
          } catch (err) {
            showEditError(err);
          }
        }}
      >
        Mark reviewed
      </Button>
    </div>
  );
}
