// The full-window image viewer with zoom, pan, paging and deletion.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type WheelEvent } from "react";
import { createPortal } from "react-dom";
import { ChevronLeft, ChevronRight, Copy, Download, ExternalLink, Maximize, Minus, Plus, Trash2, X } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { useStore } from "@/app/app-store";
import { useShell } from "@/app/shell/shell-context";
import {
  clampOffset,
  clampScale,
  fitScale,
  wheelFactor,
  zoomAbout,
  zoomInStep,
  zoomOutStep,
  type ImageViewerRequest,
} from "@/app/shell/image-viewer/viewer-state";
import { isWebAddress, resolveImageSource, type BlobReader } from "@/app/shell/image-viewer/image-source";
import { canCopyImages, copyImage, openLink, saveImage } from "@/app/shell/image-viewer/image-actions";

export function ImageViewerHost() {
  const { imageViewer } = useShell();
  const request = useObservable(imageViewer);
  if (!request) return null;
  return createPortal(<ImageViewer request={request} onChange={imageViewer.set} />, document.body);
}

type Load = { status: "loading" } | { status: "missing" } | { status: "ready"; url: string };

function useResolved(src: string | undefined, store: BlobReader | null): Load {
  const [state, setState] = useState<Load>({ status: "loading" });
  useEffect(() => {
    if (!src) return;
    let live = true;
    let release = () => {};
    setState({ status: "loading" });
    resolveImageSource(src, store).then(
      (r) => {
        if (!live) return r?.release();
        if (!r) return setState({ status: "missing" });
        release = r.release;
        setState({ status: "ready", url: r.url });
      },
      () => live && setState({ status: "missing" }),
    );
    return () => {
      live = false;
      release();
    };
  }, [src, store]);
  return state;
}

function Preload({ src, store }: { src: string; store: BlobReader | null }) {
  const load = useResolved(src, store);
  return load.status === "ready" ? <img src={load.url} alt="" hidden referrerPolicy="no-referrer" /> : null;
}

interface Tap {
  time: number;
  x: number;
  y: number;
  kind: string;
}

const DOUBLE_TAP_MS = 400;
const MOVE_SLOP = 6;
const SWIPE_MIN = 60;

function ToolButton({ label, shortcut, onClick, disabled, children }: { label: string; shortcut?: string; onClick: () => void; disabled?: boolean; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={shortcut ? `${label} (${shortcut})` : label}
      onClick={onClick}
      disabled={disabled}
      className="flex size-8 items-center justify-center rounded-md text-white/90 hover:bg-white/15 disabled:opacity-40 [&_svg]:size-4"
    >
      {children}
    </button>
  );
}

export function ImageViewer({ request, onChange }: { request: ImageViewerRequest; onChange: (next: ImageViewerRequest | null) => void }) {
  const { store } = useStore();
  const blobs = store as unknown as BlobReader;
  const { images, index, where, onDelete } = request;
  const image = images[index];
  const count = images.length;
  const load = useResolved(image?.src, blobs);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [failed, setFailed] = useState(false);
  const [view, setView] = useState({ w: window.innerWidth, h: window.innerHeight });
  const [scale, setScale] = useState(1);
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const [confirming, setConfirming] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  const fit = fitScale(view.w, view.h, natural?.w ?? null, natural?.h ?? null);
  const fitted = Math.abs(scale - fit) < 1e-6;

  useEffect(() => {
    const onResize = () => setView({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  // Every new image opens fitted.
  useEffect(() => {
    setNatural(null);
    setFailed(false);
  }, [image?.src]);
  useEffect(() => {
    setScale(fit);
    setOffset({ x: 0, y: 0 });
  }, [image?.src, fit]);
  useEffect(() => root.current?.focus(), []);

  const clampAll = useCallback(
    (o: { x: number; y: number }, s: number) => {
      const w = (natural?.w ?? 300) * s;
      const h = (natural?.h ?? 150) * s;
      return { x: clampOffset(o.x, w, view.w), y: clampOffset(o.y, h, view.h) };
    },
    [natural, view],
  );

  const zoomTo = useCallback(
    (next: number, at?: { x: number; y: number }) => {
      const to = clampScale(next);
      const point = at ?? { x: 0, y: 0 };
      setOffset((o) => clampAll({ x: zoomAbout(o.x, point.x, scale, to), y: zoomAbout(o.y, point.y, scale, to) }, to));
      setScale(to);
    },
    [clampAll, scale],
  );
  const showFit = () => {
    setScale(fit);
    setOffset({ x: 0, y: 0 });
  };
  const go = (delta: number) => {
    if (count < 2) return;
    onChange({ ...request, index: (index + delta + count) % count });
  };
  const close = () => onChange(null);
  const sizeKnown = natural !== null;
  const available = load.status === "ready" && !failed;

  const doDelete = async () => {
    if (!onDelete || !image) return;
    await onDelete(image.key);
    const rest = images.filter((_, i) => i !== index);
    if (rest.length === 0) onChange(null);
    else onChange({ ...request, images: rest, index: Math.min(index, rest.length - 1) });
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.metaKey || e.ctrlKey || e.altKey || confirming) return;
    const handled = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    switch (e.key) {
      case "Escape":
        handled();
        close();
        return;
      case "ArrowLeft":
        if (count > 1) {
          handled();
          go(-1);
        }
        return;
      case "ArrowRight":
        if (count > 1) {
          handled();
          go(1);
        }
        return;
      case "+":
      case "=":
        handled();
        if (sizeKnown) zoomTo(zoomInStep(scale));
        return;
      case "-":
        handled();
        if (sizeKnown) zoomTo(zoomOutStep(scale));
        return;
      case "0":
        handled();
        showFit();
        return;
      case "1":
        handled();
        if (sizeKnown) zoomTo(1);
        return;
      case "Delete":
      case "Backspace":
        if (onDelete) {
          handled();
          setConfirming(true);
        }
        return;
    }
  };

  const onWheel = (e: WheelEvent) => {
    if (!sizeKnown) return;
    const rect = root.current?.getBoundingClientRect();
    const at = rect ? { x: e.clientX - rect.left - rect.width / 2, y: e.clientY - rect.top - rect.height / 2 } : undefined;
    zoomTo(scale * wheelFactor(e.deltaY, e.deltaMode, e.ctrlKey), at);
  };

  // Pointer input: taps, drags, swipes and pinches.
  const pointers = useRef(new Map<number, { x: number; y: number; kind: string }>());
  const gesture = useRef<{ startX: number; startY: number; moved: boolean; onImage: boolean; offset: { x: number; y: number } } | null>(null);
  const pinch = useRef<{ dist: number; mid: { x: number; y: number }; scale: number; offset: { x: number; y: number } } | null>(null);
  const lastTap = useRef<Tap | null>(null);
  const centre = (x: number, y: number) => {
    const rect = root.current?.getBoundingClientRect();
    return rect ? { x: x - rect.left - rect.width / 2, y: y - rect.top - rect.height / 2 } : { x: 0, y: 0 };
  };
  const onPointerDown = (e: ReactPointerEvent) => {
    if ((e.target as HTMLElement).closest("[data-viewer-toolbar]")) return;
    pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY, kind: e.pointerType });
    if (pointers.current.size === 2) {
      const [a, b] = [...pointers.current.values()];
      pinch.current = { dist: Math.hypot(a.x - b.x, a.y - b.y) || 1, mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, scale, offset };
      gesture.current = null;
      return;
    }
    gesture.current = { startX: e.clientX, startY: e.clientY, moved: false, onImage: (e.target as HTMLElement).tagName === "IMG", offset };
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const p = pointers.current.get(e.pointerId);
    if (!p) return;
    p.x = e.clientX;
    p.y = e.clientY;
    if (pinch.current && pointers.current.size === 2) {
      const [a, b] = [...pointers.current.values()];
      const dist = Math.hypot(a.x - b.x, a.y - b.y) || 1;
      const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
      const start = pinch.current;
      const to = clampScale(start.scale * (dist / start.dist));
      const at = centre(start.mid.x, start.mid.y);
      const o = {
        x: zoomAbout(start.offset.x, at.x, start.scale, to) + (mid.x - start.mid.x),
        y: zoomAbout(start.offset.y, at.y, start.scale, to) + (mid.y - start.mid.y),
      };
      setScale(to);
      setOffset(clampAll(o, to));
      return;
    }
    const g = gesture.current;
    if (!g) return;
    const dx = e.clientX - g.startX;
    const dy = e.clientY - g.startY;
    if (!g.moved && Math.hypot(dx, dy) > MOVE_SLOP) g.moved = true;
    if (g.moved && !(e.pointerType === "touch" && fitted)) setOffset(clampAll({ x: g.offset.x + dx, y: g.offset.y + dy }, scale));
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const p = pointers.current.get(e.pointerId);
    pointers.current.delete(e.pointerId);
    if (pinch.current) {
      if (pointers.current.size < 2) pinch.current = null;
      return;
    }
    const g = gesture.current;
    gesture.current = null;
    if (!g || !p) return;
    const dx = e.clientX - g.startX;
    const dy = e.clientY - g.startY;
    if (g.moved) {
      if (e.pointerType === "touch" && fitted && Math.abs(dx) > SWIPE_MIN && Math.abs(dx) > Math.abs(dy)) go(dx < 0 ? 1 : -1);
      lastTap.current = null;
      return;
    }
    const now = performance.now();
    const prev = lastTap.current;
    if (prev && prev.kind === e.pointerType && now - prev.time <= DOUBLE_TAP_MS && Math.hypot(e.clientX - prev.x, e.clientY - prev.y) <= MOVE_SLOP) {
      lastTap.current = null;
      if (!sizeKnown) return;
      const at = centre(e.clientX, e.clientY);
      if (Math.abs(scale - 1) < 1e-6) {
        if (fit >= 0.99) zoomTo(2, at);
        else showFit();
      } else zoomTo(1, at);
      return;
    }
    lastTap.current = { time: now, x: e.clientX, y: e.clientY, kind: e.pointerType };
    if (!g.onImage) close();
  };

  if (!image) return null;
  const prevSrc = count >= 2 ? images[(index - 1 + count) % count].src : null;
  const nextSrc = count >= 3 ? images[(index + 1) % count].src : null;
  const w = (natural?.w ?? 300) * scale;
  const h = (natural?.h ?? 150) * scale;

  return (
    <div
      ref={root}
      role="dialog"
      aria-modal="true"
      aria-label={image.alt || "Image"}
      tabIndex={-1}
      className="fixed inset-0 z-(--z-dialog) touch-none bg-black/90 outline-none select-none"
      onKeyDown={onKeyDown}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      data-testid="image-viewer"
    >
      <div className="absolute inset-0 flex items-center justify-center overflow-hidden">
        {load.status === "ready" && !failed ? (
          <img
            src={load.url}
            alt={image.alt}
            draggable={false}
            referrerPolicy="no-referrer"
            onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth || 300, h: e.currentTarget.naturalHeight || 150 })}
            onError={() => setFailed(true)}
            style={{ width: w, height: h, maxWidth: "none", transform: `translate(${offset.x}px, ${offset.y}px)` }}
            className="shrink-0"
          />
        ) : (
          <p className="text-sm text-white/80">{load.status === "loading" && !failed ? "Loading…" : "Image unavailable"}</p>
        )}
      </div>
      {prevSrc ? <Preload src={prevSrc} store={blobs} /> : null}
      {nextSrc ? <Preload src={nextSrc} store={blobs} /> : null}
      <div className="absolute top-3 right-3" data-viewer-toolbar>
        <ToolButton label="Close" onClick={close}>
          <X />
        </ToolButton>
      </div>
      <div
        role="toolbar"
        aria-label="Image tools"
        data-viewer-toolbar
        className="absolute bottom-5 left-1/2 flex -translate-x-1/2 items-center gap-1 rounded-lg bg-black/70 px-2 py-1 text-sm text-white"
      >
        {count > 1 ? (
          <>
            <ToolButton label="Previous image" shortcut="←" onClick={() => go(-1)}>
              <ChevronLeft />
            </ToolButton>
            <span className="px-1 tabular-nums">{`${index + 1} / ${count}`}</span>
            <ToolButton label="Next image" shortcut="→" onClick={() => go(1)}>
              <ChevronRight />
            </ToolButton>
          </>
        ) : null}
        <ToolButton label="Fit to screen" shortcut="0" onClick={showFit} disabled={!sizeKnown}>
          <Maximize />
        </ToolButton>
        <ToolButton label="Zoom out" shortcut="-" onClick={() => zoomTo(zoomOutStep(scale))} disabled={!sizeKnown}>
          <Minus />
        </ToolButton>
        <button
          type="button"
          aria-label="Zoom to 100%"
          title="Actual size (1)"
          disabled={!sizeKnown}
          onClick={() => zoomTo(1)}
          className="min-w-12 rounded-md px-1 tabular-nums hover:bg-white/15 disabled:opacity-40"
        >
          {`${Math.round(scale * 100)}%`}
        </button>
        <ToolButton label="Zoom in" shortcut="+" onClick={() => zoomTo(zoomInStep(scale))} disabled={!sizeKnown}>
          <Plus />
        </ToolButton>
        <ToolButton label="Download" onClick={() => void saveImage(image.src, image.alt, blobs)} disabled={!available}>
          <Download />
        </ToolButton>
        {canCopyImages() ? (
          <ToolButton label="Copy image" onClick={() => void copyImage(image.src, blobs)} disabled={!available}>
            <Copy />
          </ToolButton>
        ) : null}
        {isWebAddress(image.src) ? (
          <ToolButton label="Open original" onClick={() => openLink(image.src)}>
            <ExternalLink />
          </ToolButton>
        ) : null}
        {onDelete ? (
          <ToolButton label="Delete image" shortcut="Del" onClick={() => setConfirming(true)}>
            <Trash2 />
          </ToolButton>
        ) : null}
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Delete this image?"
        description={`It will be removed from this ${where}.`}
        confirmLabel="Delete"
        onConfirm={doDelete}
      />
    </div>
  );
}
