// Frame blocks in a page's editor; the canvas code they draw with loads when the first one shows.
import { lazy, Suspense } from "react";
import type { HostCallbacks } from "@/editor";
import type { CanvasFramesHost } from "@/editor/views/embedded";
import type * as Y from "yjs";
import { getNode, isInTrash } from "@/content/index-doc";
import { parseFrameLink } from "@/app/page/frame-link";
import { canvasFrameList } from "@/canvas/frame-list";

const CanvasFrameEmbed = lazy(() => import("@/app/page/canvas-frame-embed"));

export function pageCanvasFrames(
  hostPageId: string,
  callbacks: () => HostCallbacks,
  readOnly: boolean,
  workspace?: { workspaceId: string; indexDoc: Y.Doc },
): CanvasFramesHost {
  return {
    pageId: hostPageId,
    parseLink: workspace
      ? (url) =>
          parseFrameLink(url, {
            workspaceId: workspace.workspaceId,
            origins: typeof location !== "undefined" ? [location.origin, `${location.protocol}//${location.host}`] : [],
            pageShown: (id) => !!getNode(workspace.indexDoc, id) && !isInTrash(workspace.indexDoc, id),
          })
      : undefined,
    render: (block) => (
      <Suspense fallback={<div style={{ height: 360 }} className="rounded-md bg-muted" />}>
        <CanvasFrameEmbed block={block} hostPageId={hostPageId} callbacks={callbacks()} readOnly={readOnly} />
      </Suspense>
    ),
  };
}

/** The callbacks with the frame host listing the frames of the open page document (for the "/" menu). */
export function withFrameList(callbacks: HostCallbacks, doc: Y.Doc | null): HostCallbacks {
  const frames = callbacks.canvasFrames;
  if (!doc || !frames) return callbacks;
  return { ...callbacks, canvasFrames: { ...frames, list: () => canvasFrameList(doc) } };
}
