// Frame blocks in a page's editor; the canvas code they draw with loads when the first one shows.
import { lazy, Suspense } from "react";
import type { HostCallbacks } from "@/editor";
import type { CanvasFramesHost } from "@/editor/views/embedded";

const CanvasFrameEmbed = lazy(() => import("@/app/page/canvas-frame-embed"));

export function pageCanvasFrames(hostPageId: string, callbacks: () => HostCallbacks, readOnly: boolean): CanvasFramesHost {
  return {
    pageId: hostPageId,
    render: (block) => (
      <Suspense fallback={<div style={{ height: 360 }} className="rounded-md bg-muted" />}>
        <CanvasFrameEmbed block={block} hostPageId={hostPageId} callbacks={callbacks()} readOnly={readOnly} />
      </Suspense>
    ),
  };
}
