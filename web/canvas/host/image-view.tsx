// Pictures on the canvas: the picture or a tile saying why it is missing, with
// "Try again"; and, over the world, each stored picture's upload badge at a
// constant screen size.
import { createContext, memo, useContext, useEffect, useState } from "react";
import { ImageIcon, RotateCw } from "lucide-react";
import { FileStatusBadge } from "@/app/kit/file-status-badge";
import { badgeStatus } from "@/editor/views/ImageBlock";
import type { FileStateInfo } from "@/editor/hostCallbacks";
import { parseBlobRef } from "@/store/blob-ref";
import type { ImageElement, Rect } from "../types";
import { useStoredUrl } from "./media-view";
import { useCamera, useCanvas } from "./runtime";

/** Set while elements are drawn for an image export: nothing to press there. */
export const CanvasExporting = createContext(false);

/** Why a picture shows as a tile: not here yet, a load error, or nothing known. */
export type MissingReason = "missing" | "error" | null;

export function missingText(reason: MissingReason): string {
  return reason === "missing" ? "Waiting for this file from another device" : reason === "error" ? "Couldn't load this file" : "Image unavailable";
}

/** What a picture's tile shows, by its box: text from 64 high, "Try again" (for a known reason) from 120 × 96. */
export function missingTile(reason: MissingReason, box: { w: number; h: number }, exporting: boolean): { text: string | null; retry: boolean } {
  return {
    text: box.h >= 64 ? missingText(reason) : null,
    retry: reason !== null && !exporting && box.h >= 96 && box.w >= 120,
  };
}

/** The badge's form by the picture's width on screen: none below 40 px, compact below 120. */
export function badgeSize(screenWidth: number): "none" | "compact" | "full" {
  return screenWidth < 40 ? "none" : screenWidth < 120 ? "compact" : "full";
}

export function ImageBody({ el }: { el: ImageElement }) {
  const rt = useCanvas();
  const exporting = useContext(CanvasExporting);
  const { url, failed, reason } = useStoredUrl(el.src);
  const [broken, setBroken] = useState(false);
  useEffect(() => setBroken(false), [url]);
  if (url && !failed && !broken)
    return <img src={url} alt={el.alt} draggable={false} onError={() => setBroken(true)} style={{ width: "100%", height: "100%", objectFit: "contain" }} />;
  const stored = parseBlobRef(el.src) !== null;
  // A stored picture that the engine could not draw is a load error; a web picture's reason is unknown.
  const why: MissingReason = failed ? reason : broken && stored ? "error" : null;
  const tile = missingTile(why, el, exporting);
  const refetch = rt.editorProps.refetchFile;
  return (
    <div
      className="flex h-full w-full flex-col items-center justify-center gap-1.5 rounded bg-muted p-2 text-center text-xs text-muted-foreground"
      data-image-missing={failed || broken ? (why ?? "") : undefined}
    >
      {failed || broken ? <ImageIcon className="size-5 shrink-0" aria-hidden /> : null}
      {failed || broken ? tile.text : null}
      {(failed || broken) && tile.retry && stored && refetch ? (
        <button
          type="button"
          data-canvas-chrome=""
          className="pointer-events-auto inline-flex items-center gap-1 rounded-md border bg-background px-2 py-1 font-medium text-foreground hover:bg-accent"
          onClick={() => {
            setBroken(false);
            refetch(el.src);
          }}
        >
          <RotateCw className="size-3.5" aria-hidden /> Try again
        </button>
      ) : null}
    </div>
  );
}

const INV = "var(--canvas-inv-zoom, 1)";

/** The upload badges of the mounted stored pictures, drawn in the overlay layer. */
export function ImageUploadBadges({ ids }: { ids: readonly string[] }) {
  const rt = useCanvas();
  const zoom = useCamera(rt).zoom;
  if (!rt.editorProps.fileState) return null;
  return (
    <>
      {ids.map((id) => {
        const el = rt.observer.get(id);
        if (el?.type !== "image" || !parseBlobRef(el.src)) return null;
        const r = rt.observer.rectOf(id);
        if (!r) return null;
        const size = badgeSize(r.w * zoom);
        return size === "none" ? null : <UploadBadge key={id} src={el.src} r={r} compact={size === "compact"} />;
      })}
    </>
  );
}

const UploadBadge = memo(function UploadBadge({ src, r, compact }: { src: string; r: Rect; compact: boolean }) {
  const rt = useCanvas();
  const [state, setState] = useState<FileStateInfo | null>(null);
  useEffect(() => {
    setState(null);
    return rt.editorProps.fileState?.(src, setState);
  }, [rt, src]);
  if (!state) return null;
  const host = rt.editorProps;
  return (
    <div style={{ position: "absolute", left: r.x + r.w, top: r.y + r.h, width: 0, height: 0 }}>
      <div
        data-canvas-chrome=""
        data-canvas-upload-badge=""
        className="pointer-events-auto absolute bottom-0 right-0 p-1.5"
        style={{ transform: `scale(${INV})`, transformOrigin: "100% 100%" }}
      >
        <FileStatusBadge
          status={badgeStatus(state)}
          compact={compact}
          onRetry={host.retryUpload ? () => host.retryUpload!(src) : undefined}
          onOpenSettings={host.openSyncSettings}
        />
      </div>
    </div>
  );
}, (a, b) => a.src === b.src && a.compact === b.compact && a.r.x === b.r.x && a.r.y === b.r.y && a.r.w === b.r.w && a.r.h === b.r.h);
