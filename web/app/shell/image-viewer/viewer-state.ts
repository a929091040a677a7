// What the image viewer shows, and the arithmetic of its zoom and pan.
import { createObservable, type Observable } from "@/app/kit/observable";

export interface ViewerImage {
  key: string;
  src: string;
  alt: string;
}

export interface ImageViewerRequest {
  images: ViewerImage[];
  index: number;
  where: "canvas" | "page";
  onDelete?: (key: string) => void | Promise<void>;
}

export type ImageViewerState = Observable<ImageViewerRequest | null>;

export function createImageViewerState(): ImageViewerState {
  return createObservable<ImageViewerRequest | null>(null);
}

/** Opens the viewer; an empty list does nothing; the index is rounded down and clamped. */
export function openImageViewer(state: ImageViewerState, request: ImageViewerRequest): void {
  if (!Array.isArray(request.images) || request.images.length === 0) return;
  const raw = typeof request.index === "number" && Number.isFinite(request.index) ? Math.floor(request.index) : 0;
  const index = Math.min(request.images.length - 1, Math.max(0, raw));
  state.set({ ...request, images: [...request.images], index });
}

export const MIN_SCALE = 0.1;
export const MAX_SCALE = 8;
export const ZOOM_STEPS = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8] as const;

export function zoomInStep(scale: number): number {
  return ZOOM_STEPS.find((s) => s > scale * 1.001) ?? MAX_SCALE;
}

export function zoomOutStep(scale: number): number {
  const below = ZOOM_STEPS.filter((s) => s < scale / 1.001);
  return below.length ? below[below.length - 1] : MIN_SCALE;
}

export function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

/** The scale that fits the image into the viewport with 48 px around it, never above 1. */
export function fitScale(viewW: number, viewH: number, imageW: number | null, imageH: number | null): number {
  if (!imageW || !imageH) return 1;
  const s = Math.min((viewW - 96) / imageW, (viewH - 96) / imageH);
  return Math.min(1, Math.max(0.01, s));
}

/** The offset on one axis: 0 while the scaled image fits, else within half the scaled size. */
export function clampOffset(offset: number, scaledSize: number, viewSize: number): number {
  if (scaledSize <= viewSize) return 0;
  const limit = scaledSize / 2;
  return Math.min(limit, Math.max(-limit, offset));
}

/** The wheel's zoom factor; a distance in lines counts 16 px a line. */
export function wheelFactor(deltaY: number, deltaMode: number, ctrl: boolean): number {
  const px = deltaMode === 1 ? deltaY * 16 : deltaY;
  return Math.exp(-px * (ctrl ? 0.01 : 0.002));
}

/**
 * The offset that keeps the point `at` (relative to the viewport centre)
 * still when the scale changes from `from` to `to`.
 */
export function zoomAbout(offset: number, at: number, from: number, to: number): number {
  return at - ((at - offset) * to) / from;
}
