// A page shown as a canvas: its document through the workspace, in the canvas view.
import { useMemo, type ReactNode } from "react";
import { useLocation, useNavigate } from "@tanstack/react-router";
import type { HostCallbacks } from "@/editor";
import type { EditorPresence } from "@/editor/hostCallbacks";
import { CanvasView } from "@/canvas/host/canvas-view";
import { cameraMemoryKey } from "@/canvas/host/camera";
import { parseCanvasAnchor } from "@/canvas/anchor";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { usePageDoc } from "@/app/page/page-body";
import { useTreeActions } from "@/app/tree/use-tree-actions";
import { CanvasActivityOverlay } from "@/ai/activity/canvas-overlay";

export interface CanvasPageProps {
  pageId: string;
  title: string;
  readOnly: boolean;
  callbacks: HostCallbacks;
  /** The page's presence, when the page syncs. */
  presence?: EditorPresence | null;
  /** The page of a database row (its empty body is seeded on open). */
  isDatabaseRow?: boolean;
  /** The page note's heading. */
  heading?: (editing: boolean) => ReactNode;
}

/** The element named by an address hash "#canvas:" id, optionally followed by ":" and a block id. */
export function canvasFocusOfHash(hash: string): string | null {
  return parseCanvasAnchor(hash)?.elementId ?? null;
}

export function CanvasPage({ pageId, title, readOnly, callbacks, presence = null, isDatabaseRow = false, heading }: CanvasPageProps) {
  const { workspaceId, userId } = useWorkspace();
  const doc = usePageDoc(pageId);
  const hash = useLocation({ select: (l) => l.hash });
  const focus = useMemo(() => canvasFocusOfHash(hash ?? ""), [hash]);
  const focusBlock = useMemo(() => parseCanvasAnchor(hash ?? "")?.blockId ?? null, [hash]);
  const actions = useTreeActions();
  const navigate = useNavigate();
  // "Show" on a notice: the page in page mode, at the block.
  const showBlock = (blockId: string) => {
    actions.setPageMode(pageId, null);
    void navigate({ to: ".", search: (s: Record<string, unknown>) => ({ ...s, mode: undefined }), hash: blockId } as never);
  };
  if (!doc)
    return (
      <div className="flex min-h-0 flex-1 items-center justify-center text-sm text-muted-foreground" data-testid="canvas-view">
        Loading canvas…
      </div>
    );
  return (
    <div className="relative flex min-h-0 flex-1 flex-col" data-testid="canvas-view">
      <CanvasView
        key={pageId}
        doc={doc}
        pageId={pageId}
        pageTitle={title}
        readOnly={readOnly}
        userId={userId}
        cameraKey={cameraMemoryKey(workspaceId, pageId)}
        editorProps={callbacks}
        notify={(text, action) => toast(text, action ? { action: { label: action.label, onClick: action.run } } : undefined)}
        onShowBlock={readOnly ? undefined : showBlock}
        focusElementId={focus}
        focusBlockId={focusBlock}
        seedWhenOpen={isDatabaseRow}
        pageHeading={heading}
        presence={presence}
        sceneOverlay={(boundsOf) => <CanvasActivityOverlay pageId={pageId} boundsOf={boundsOf} />}
      />
    </div>
  );
}
