// The image block: add, load, show, resize, open and caption a picture.
import type { Node as PMNode } from "@tiptap/pm/model";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { ImageIcon, Maximize2, RotateCw } from "lucide-react";
import { Button } from "@/app/kit/button";
import { FileStatusBadge, type FileUploadStatus } from "@/app/kit/file-status-badge";
import { useObservable } from "@/app/kit/observable";
import { parseBlobRef } from "@/store/blob-ref";
import type { FileStateInfo } from "../hostCallbacks";
import type { BlockViewApi, BlockViewProps } from "./blockView";
import { Caption } from "./Caption";
import { BlockError, ChooseFileButton, errorText } from "./panels";
import { useStoredImage } from "./useStoredImage";
import { INVALID_ADDRESS, normalizeWebAddress } from "./webAddress";

export const MIN_WIDTH = 20;

/** The width after dragging a side handle by `dx` px in a column `columnPx` wide (the image is centred). */
export function resizedWidth(start: number, dx: number, columnPx: number, side: "left" | "right"): number {
  if (columnPx <= 0) return start;
  const delta = ((side === "right" ? dx : -dx) * 2 * 100) / columnPx;
  return Math.max(MIN_WIDTH, Math.min(100, Math.round(start + delta)));
}

/** The document's images that can be shown (stored or on the web), in order, and the index of the one in block `mine`. */
export function documentImages(doc: PMNode, mine: string | null): { images: { key: string; src: string; alt: string }[]; index: number } {
  const images: { key: string; src: string; alt: string }[] = [];
  let index = 0;
  doc.descendants((node, _pos, parent) => {
    if (node.type.name !== "image") return true;
    const src = String(node.attrs.src ?? "");
    if (!parseBlobRef(src) && !/^https?:\/\//i.test(src)) return false;
    const key = String(parent?.attrs.id ?? "");
    if (key === mine) index = images.length;
    images.push({ key, src, alt: String(node.attrs.alt ?? "") });
    return false;
  });
  return { images, index };
}

function fileName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function EmptyImage({ api, alt }: { api: BlockViewApi; alt: string }) {
  const host = api.runtime.callbacks();
  const [mode, setMode] = useState<"menu" | "link" | "busy">("menu");
  const [link, setLink] = useState("");
  const [error, setError] = useState<string | null>(null);
  const upload = async (file: File) => {
    setMode("busy");
    setError(null);
    try {
      const src = await host.uploadImage!(file);
      api.view.setAttrs(alt ? { src } : { src, alt: fileName(file.name) }, { ownStep: true });
    } catch (e) {
      setError(errorText(e, "The image could not be added."));
      setMode("menu");
    }
  };
  const embed = () => {
    // Pictures load over https only (the page's image policy).
    const url = normalizeWebAddress(link, { httpsOnly: true });
    if (!url) return setError(INVALID_ADDRESS);
    api.view.setAttrs({ src: url }, { ownStep: true });
  };
  if (mode === "busy") return <div className="qv-block-panel">Adding image…</div>;
  return (
    <div className="qv-block-panel" data-qv-control="">
      <div className="qv-block-panel-title">
        <ImageIcon className="size-4" /> Add an image
      </div>
      {mode === "menu" ? (
        <div className="qv-block-panel-actions">
          {host.uploadImage ? <ChooseFileButton label="Upload" accept="image/*" onFile={(file) => void upload(file)} /> : null}
          <Button size="sm" variant="secondary" onClick={() => (setMode("link"), setError(null))}>
            Link
          </Button>
        </div>
      ) : (
        <div className="qv-block-panel-actions">
          <input
            autoFocus
            className="qv-block-input"
            placeholder="Paste an image link…"
            aria-label="Image link"
            aria-invalid={error ? true : undefined}
            value={link}
            onChange={(e) => setLink(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                embed();
              } else if (e.key === "Escape") {
                e.preventDefault();
                setMode("menu");
                setError(null);
              }
            }}
          />
          <Button size="sm" onClick={embed}>
            Embed
          </Button>
        </div>
      )}
      <BlockError message={error} />
    </div>
  );
}

export function badgeStatus(state: FileStateInfo | null): FileUploadStatus {
  if (!state || state.upload === "none") return { state: "none" };
  return state.upload as FileUploadStatus;
}

export function ImageBlock({ attrs, api }: BlockViewProps) {
  const editable = useObservable(api.runtime.editable);
  const host = api.runtime.callbacks;
  const src = String(attrs.src ?? "");
  const alt = String(attrs.alt ?? "");
  const stored = typeof attrs.width === "number" ? attrs.width : 100;
  const shown = useStoredImage(src, host);
  const [failed, setFailed] = useState(false);
  const [width, setWidth] = useState(stored);
  const [fileState, setFileState] = useState<FileStateInfo | null>(null);
  const frame = useRef<HTMLDivElement>(null);
  const [narrow, setNarrow] = useState(false);
  useEffect(() => setWidth(stored), [stored]);
  useEffect(() => setFailed(false), [src, shown]);
  useEffect(() => {
    const watch = host().fileState;
    if (!parseBlobRef(src) || !watch) return setFileState(null);
    return watch(src, setFileState);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [src]);
  useEffect(() => {
    const el = frame.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setNarrow(el.getBoundingClientRect().width < 120));
    observer.observe(el);
    return () => observer.disconnect();
  });

  if (shown.status === "empty")
    return editable ? <EmptyImage api={api} alt={alt} /> : <div className="qv-block-panel is-muted">No image</div>;
  if (shown.status === "loading") return <div className="qv-image-loading" role="status" aria-label="Loading image" />;
  if (shown.status === "missing" || failed) {
    const reason = shown.status === "missing" ? shown.reason : null;
    const text = reason === "missing" ? "Waiting for this file from another device" : reason === "error" ? "Couldn't load this file" : "Image unavailable";
    const refetch = host().refetchFile;
    return (
      <div className="qv-block-panel qv-image-broken" data-qv-control="">
        <div className="qv-block-panel-title">
          <ImageIcon className="size-4" /> {text}
        </div>
        <div className="qv-block-panel-actions">
          {reason && refetch ? (
            <Button size="sm" variant="secondary" onClick={() => (setFailed(false), refetch(src))}>
              <RotateCw className="size-3.5" /> Try again
            </Button>
          ) : null}
          {editable ? (
            <Button size="sm" variant="secondary" onClick={() => api.view.setAttrs({ src: "", width: null }, { ownStep: true })}>
              Replace
            </Button>
          ) : null}
        </div>
      </div>
    );
  }

  const viewer = host().openImageViewer;
  const openViewer = () => {
    if (!viewer) return;
    const { images, index } = documentImages(api.view.editorView.state.doc, api.view.blockId());
    viewer({
      images,
      index,
      where: "page",
      onDelete: editable ? (key: string) => api.view.removeBlockById(key, "image") : undefined,
    });
  };

  const startResize = (side: "left" | "right") => (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const handle = e.currentTarget;
    const column = api.view.dom.getBoundingClientRect().width;
    const startX = e.clientX;
    const start = width;
    let current = start;
    handle.setPointerCapture(e.pointerId);
    const move = (ev: PointerEvent) => {
      current = resizedWidth(start, ev.clientX - startX, column, side);
      setWidth(current);
    };
    const end = (commit: boolean) => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", cancel);
      handle.removeEventListener("lostpointercapture", cancel);
      if (commit && current !== stored) storeWidth(current);
      else setWidth(stored);
    };
    const up = () => end(true);
    const cancel = () => end(false);
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", cancel);
    handle.addEventListener("lostpointercapture", cancel);
  };
  const storeWidth = (next: number) => {
    api.view.setAttrs({ width: next >= 100 ? null : next }, { ownStep: true });
  };

  const handle = (side: "left" | "right") => (
    <div
      className={`qv-image-handle is-${side}`}
      data-qv-control=""
      role="separator"
      tabIndex={0}
      aria-label={`Resize image from the ${side}`}
      aria-orientation="vertical"
      aria-valuemin={MIN_WIDTH}
      aria-valuemax={100}
      aria-valuenow={width}
      onPointerDown={startResize(side)}
      onKeyDown={(e) => {
        if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
        e.preventDefault();
        const grow = (e.key === "ArrowRight") === (side === "right");
        const next = Math.max(MIN_WIDTH, Math.min(100, width + (grow ? 5 : -5)));
        setWidth(next);
        if (next !== stored) storeWidth(next);
      }}
    />
  );

  return (
    <div className="qv-image">
      <div ref={frame} className="qv-image-frame" style={{ width: `${width}%` }}>
        <img
          src={shown.url}
          alt={alt}
          draggable={false}
          onError={() => setFailed(true)}
          onDoubleClick={(e) => {
            e.preventDefault();
            openViewer();
          }}
          onMouseDown={(e) => e.detail > 1 && e.preventDefault()}
        />
        {viewer ? (
          <button type="button" className="qv-image-open" data-qv-control="" aria-label="Open image" title="Open image" onClick={openViewer}>
            <Maximize2 className="size-3.5" />
          </button>
        ) : null}
        {fileState ? (
          <span className="qv-image-badge" data-qv-control="">
            <FileStatusBadge
              status={badgeStatus(fileState)}
              compact={narrow}
              onRetry={host().retryUpload ? () => host().retryUpload!(src) : undefined}
              onOpenSettings={host().openSyncSettings}
            />
          </span>
        ) : null}
        {editable ? (
          <>
            {handle("left")}
            {handle("right")}
          </>
        ) : null}
      </div>
      {editable || attrs.caption ? (
        <Caption
          value={String(attrs.caption ?? "")}
          editable={editable}
          label="Image caption"
          onCommit={(caption) => api.view.setAttrs({ caption })}
          onDone={() => api.view.focusEditor()}
        />
      ) : null}
    </div>
  );
}
