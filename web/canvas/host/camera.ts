// The camera: world to screen mapping, zoom steps, fitting and its animated controller.
import type { Point, Rect } from "../types";

export interface Camera {
  x: number;
  y: number;
  zoom: number;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;
export const ZOOM_STEPS = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4] as const;
const ANIMATE_MS = 200;

export const clampZoom = (z: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));

export const toWorld = (c: Camera, p: Point): Point => ({ x: (p.x - c.x) / c.zoom, y: (p.y - c.y) / c.zoom });
export const toScreen = (c: Camera, p: Point): Point => ({ x: p.x * c.zoom + c.x, y: p.y * c.zoom + c.y });

/** The world rectangle seen in a viewport of that size. */
export function worldViewport(c: Camera, size: { w: number; h: number }): Rect {
  return { x: -c.x / c.zoom, y: -c.y / c.zoom, w: size.w / c.zoom, h: size.h / c.zoom };
}

/** Zoom by a factor keeping the world point under the screen point in place. */
export function zoomAround(c: Camera, at: Point, factor: number): Camera {
  const zoom = clampZoom(c.zoom * factor);
  const w = toWorld(c, at);
  return { zoom, x: at.x - w.x * zoom, y: at.y - w.y * zoom };
}

/** A two-finger pinch: the start camera zoomed by the fingers' spread around the start midpoint, moved with the midpoint. */
export function pinchCamera(start: Camera, startMid: Point, startDistance: number, mid: Point, distance: number): Camera {
  const zoomed = zoomAround(start, startMid, Math.max(1, distance) / Math.max(1, startDistance));
  return { ...zoomed, x: zoomed.x + mid.x - startMid.x, y: zoomed.y + mid.y - startMid.y };
}

/** The next zoom step above (+1) or below (−1). */
export function nextZoomStep(zoom: number, dir: 1 | -1): number {
  if (dir > 0) return ZOOM_STEPS.find((s) => s - zoom > 0.001) ?? MAX_ZOOM;
  return [...ZOOM_STEPS].reverse().find((s) => zoom - s > 0.001) ?? MIN_ZOOM;
}

/** The box fitted into the viewport with padding, zoom at most maxZoom, centred; no box: zoom 1 around the origin. */
export function fitCamera(box: Rect | undefined, size: { w: number; h: number }, padding = 64, maxZoom = 1): Camera {
  if (!box) return { x: size.w / 2, y: size.h / 2, zoom: 1 };
  const zoom = clampZoom(
    Math.min(maxZoom, Math.max(1, size.w - 2 * padding) / Math.max(1, box.w), Math.max(1, size.h - 2 * padding) / Math.max(1, box.h)),
  );
  return { zoom, x: (size.w - box.w * zoom) / 2 - box.x * zoom, y: (size.h - box.h * zoom) / 2 - box.y * zoom };
}

export const sameCamera = (a: Camera, b: Camera) => a.x === b.x && a.y === b.y && a.zoom === b.zoom;

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Camera changes with animation, over a getter and setter of the live camera. */
export class CameraController {
  private frame = 0;

  constructor(
    private readonly get: () => Camera,
    private readonly put: (c: Camera) => void,
    private readonly size: () => { w: number; h: number },
  ) {}

  set(c: Camera): void {
    this.stop();
    this.put(c);
  }

  panBy(dx: number, dy: number): void {
    const c = this.get();
    this.set({ ...c, x: c.x + dx, y: c.y + dy });
  }

  zoomBy(at: Point, factor: number): void {
    this.set(zoomAround(this.get(), at, factor));
  }

  animateTo(target: Camera): void {
    this.stop();
    const from = this.get();
    if (reducedMotion() || sameCamera(from, target)) return this.put(target);
    const start = performance.now();
    const tick = (now: number) => {
      const t = Math.min(1, (now - start) / ANIMATE_MS);
      const e = 1 - (1 - t) ** 3;
      this.put({
        x: from.x + (target.x - from.x) * e,
        y: from.y + (target.y - from.y) * e,
        zoom: from.zoom * (target.zoom / from.zoom) ** e,
      });
      this.frame = t < 1 ? requestAnimationFrame(tick) : 0;
    };
    this.frame = requestAnimationFrame(tick);
  }

  zoomTo(zoom: number): void {
    const s = this.size();
    const c = this.get();
    const target = zoomAround(c, { x: s.w / 2, y: s.h / 2 }, clampZoom(zoom) / c.zoom);
    this.animateTo(target);
  }

  step(dir: 1 | -1): void {
    this.zoomTo(nextZoomStep(this.get().zoom, dir));
  }

  fit(box: Rect | undefined, { maxZoom = 1, animate = true, padding = 64 } = {}): void {
    const target = fitCamera(box, this.size(), padding, maxZoom);
    if (animate) this.animateTo(target);
    else this.set(target);
  }

  animating(): boolean {
    return this.frame !== 0;
  }

  stop(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  destroy(): void {
    this.stop();
  }
}

/** The remembered camera of a page, when it is a sound record. */
export function readCameraMemory(key: string): Camera | undefined {
  try {
    const raw = localStorage.getItem(key);
    if (!raw) return undefined;
    const v = JSON.parse(raw) as Partial<Camera>;
    if ([v.x, v.y, v.zoom].every((n) => typeof n === "number" && Number.isFinite(n)) && v.zoom! > 0)
      return { x: v.x!, y: v.y!, zoom: clampZoom(v.zoom!) };
  } catch {
    // A bad record falls back to fitting.
  }
  return undefined;
}

export function writeCameraMemory(key: string, c: Camera): void {
  try {
    localStorage.setItem(key, JSON.stringify({ x: c.x, y: c.y, zoom: c.zoom }));
  } catch {
    // Storage full or unavailable: the camera is simply not remembered.
  }
}

export const cameraMemoryKey = (workspaceId: string, pageId: string) => `qv:canvas-camera:${workspaceId}:${pageId}`;
