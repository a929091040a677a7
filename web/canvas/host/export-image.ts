// Exporting a selection of the canvas as a PNG image: the planned elements
// are drawn afresh in an off-screen, read-only scene (so elements that are
// off screen or not mounted are in the picture too), then rasterised.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { growRect, unionAll } from "../geometry";
import { PAGE_NOTE_ID, type Rect } from "../types";
import { cleanFileName } from "@/content/transfer/file-names";
import { saveFile } from "@/platform/save-file";
import { getPlatform } from "@/platform/use-session";
import { ExportScene } from "./export-scene";
import { acquirePreviewRuntime } from "./preview-runtime";
import type { CanvasRuntime } from "./runtime";

export const TRANSPARENT_KEY = "norvane:export-transparent";
/** The longest side of an exported image in pixels. */
export const MAX_EXPORT_SIDE = 8192;
const MAX_EXPORT_PIXELS = 16_000_000;
const GROW = 16;
const MIN_SIDE = 8;
/** Notes drawn with a live (read-only) editor; the rest as previews. */
export const LIVE_EXPORT_NOTES = 60;
const IMAGE_WAIT_MS = 5000;
const JOB_LIMIT_MS = 30_000;
const PREPARING_AFTER_MS = 300;

export const TOO_LARGE = "Too large to export. Select fewer elements.";
export const ALREADY_RUNNING = "Export already running";
export const TIMED_OUT = "Export timed out";
export const CANCELLED = "Export cancelled";
const OWN_MESSAGES = new Set([TOO_LARGE, ALREADY_RUNNING, TIMED_OUT, CANCELLED]);

/** A grey 10 × 10 square standing in for a picture that could not be fetched. */
const GREY_SQUARE =
  "data:image/svg+xml;base64," + btoa('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#9ca3af"/></svg>');

export interface ExportPlan {
  rect: Rect;
  /** In drawing order. */
  ids: string[];
  name: string;
}

export interface ExportResult {
  blob: Blob;
  name: string;
  skipped: number;
  previewNotes: number;
  reduced: boolean;
  width: number;
  height: number;
}

/**
 * What an export of the selection draws: the selected elements (never the
 * page note) and everything touching a selected frame, in drawing order; the
 * frames' box when only frames are selected, else the bounds grown by 16;
 * named after the single selected frame, else "Selection".
 */
export function planCanvasExport(rt: Pick<CanvasRuntime, "observer">, selection: readonly string[]): ExportPlan | null {
  const ob = rt.observer;
  const picked = selection.map((id) => ob.get(id)).filter((el) => !!el && el.id !== PAGE_NOTE_ID);
  if (picked.length === 0) return null;
  const ids = new Set(picked.map((el) => el!.id));
  const frames = picked.filter((el) => el!.type === "frame");
  for (const f of frames) {
    const r = ob.rectOf(f!.id);
    if (r) for (const id of ob.index.query(r)) if (id !== PAGE_NOTE_ID && ob.get(id)) ids.add(id);
  }
  const area =
    frames.length === picked.length
      ? unionAll(frames.map((f) => ob.rectOf(f!.id)!).filter(Boolean))
      : (() => {
          const b = unionAll([...ids].map((id) => ob.index.boundsOf(id)!).filter(Boolean));
          return b && growRect(b, GROW);
        })();
  if (!area) return null;
  const rect = { ...area };
  if (rect.w < MIN_SIDE) rect.x -= (MIN_SIDE - rect.w) / 2, (rect.w = MIN_SIDE);
  if (rect.h < MIN_SIDE) rect.y -= (MIN_SIDE - rect.h) / 2, (rect.h = MIN_SIDE);
  const order = ob.all().map((el) => el.id).filter((id) => ids.has(id));
  const single = frames.length === 1 && frames[0]!.type === "frame" ? frames[0]!.title : null;
  return { rect, ids: order, name: single ?? "Selection" };
}

/** The raster scale for an area: at most 2 × the device pixel ratio (and 3), kept under 8192 px a side and 16 million pixels. */
export function exportScale(rect: Rect, devicePixelRatio = 1): { scale: number; reduced: boolean } {
  const target = Math.min(2 * Math.max(1, devicePixelRatio), 3);
  const scale = Math.min(target, MAX_EXPORT_SIDE / Math.max(rect.w, rect.h), Math.sqrt(MAX_EXPORT_PIXELS / (rect.w * rect.h)));
  if (!(scale >= 1)) throw new Error(TOO_LARGE);
  return { scale, reduced: scale < target };
}

interface Job {
  owner: CanvasRuntime;
  cancel(): void;
}
let job: Job | null = null;

/** Whether an export is running (the export items are disabled meanwhile). */
export const exportRunning = () => job !== null;

/** Ends the running export of this view, when it closes. */
export function cancelCanvasExport(owner: CanvasRuntime): void {
  if (job?.owner === owner) job.cancel();
}

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

async function blobToDataUrl(blob: Blob): Promise<string> {
  return await new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** Waits for every picture of the scene to be there and decoded, at most 5 s each. */
async function settleImages(host: HTMLElement): Promise<void> {
  const until = Date.now() + IMAGE_WAIT_MS;
  const pending = () => [...host.querySelectorAll<HTMLElement>("[data-element-type=image]")].some((el) => !el.querySelector("img, [data-image-missing]"));
  while (pending() && Date.now() < until) await sleep(50);
  await Promise.all(
    [...host.querySelectorAll("img")].map((img) => Promise.race([img.decode().catch(() => {}), sleep(IMAGE_WAIT_MS)])),
  );
}

/** Draws the plan off screen and rasterises it to a PNG. */
export async function exportCanvasImage(rt: CanvasRuntime, plan: ExportPlan, transparent: boolean): Promise<ExportResult> {
  if (job) throw new Error(ALREADY_RUNNING);
  const { scale, reduced } = exportScale(plan.rect, window.devicePixelRatio || 1);
  let fail: (e: Error) => void = () => {};
  const stopped = new Promise<never>((_, reject) => (fail = reject));
  const timer = setTimeout(() => fail(new Error(TIMED_OUT)), JOB_LIMIT_MS);
  job = { owner: rt, cancel: () => fail(new Error(CANCELLED)) };

  const background = transparent ? null : getComputedStyle(rt.host() ?? document.body).backgroundColor || "#fff";
  const width = Math.ceil(plan.rect.w);
  const height = Math.ceil(plan.rect.h);
  const host = document.createElement("div");
  host.setAttribute("inert", "");
  host.setAttribute("aria-hidden", "true");
  host.dataset.canvasExport = "";
  Object.assign(host.style, { position: "fixed", left: "-100000px", top: "0", width: `${width}px`, height: `${height}px`, overflow: "hidden", pointerEvents: "none" });
  document.body.append(host);
  const preview = acquirePreviewRuntime(rt.doc, rt.pageId, rt.pageTitle, rt.editorProps);
  const root = createRoot(host);
  try {
    const notes = plan.ids.filter((id) => preview.rt.observer.get(id)?.type === "note");
    const live = new Set(notes.slice(0, LIVE_EXPORT_NOTES));
    root.render(createElement(ExportScene, { rt: preview.rt, ids: plan.ids, origin: plan.rect, live }));
    let skipped = 0;
    const work = (async () => {
      await frame();
      await document.fonts?.ready;
      await settleImages(host);
      await frame();
      await frame();
      const { domToBlob } = await import("modern-screenshot");
      return await domToBlob(host, {
        width,
        height,
        scale,
        backgroundColor: background,
        fetchFn: async (url) => {
          try {
            const plain = url.startsWith("blob:") || url.startsWith("data:") || new URL(url, location.href).origin === location.origin;
            const res = await fetch(url, plain ? {} : { mode: "cors", credentials: "omit", referrerPolicy: "no-referrer" });
            if (!res.ok) throw new Error(String(res.status));
            return await blobToDataUrl(await res.blob());
          } catch {
            skipped++;
            return GREY_SQUARE;
          }
        },
      });
    })();
    const blob = await Promise.race([work, stopped]);
    return { blob, name: plan.name, skipped, previewNotes: notes.length - live.size, reduced, width: Math.round(width * scale), height: Math.round(height * scale) };
  } finally {
    clearTimeout(timer);
    job = null;
    root.unmount();
    host.remove();
    preview.release();
  }
}

/** The success notice's details. */
export function exportDetails(result: Pick<ExportResult, "skipped" | "previewNotes" | "reduced" | "width" | "height">): string[] {
  const out: string[] = [];
  if (result.skipped === 1) out.push("1 image from another site was left out");
  else if (result.skipped > 1) out.push(`${result.skipped} images from another site were left out`);
  if (result.previewNotes > 0) out.push("Some notes are shown as previews");
  if (result.reduced) out.push(`Scaled down to ${result.width} x ${result.height} px`);
  return out;
}

const withDetails = (text: string, result: ExportResult) => [text, ...exportDetails(result)].join(". ");

/** Exports the selection to the clipboard or a file and says how it went; a cancelled save says nothing. */
export async function runCanvasExport(rt: CanvasRuntime, selection: readonly string[], to: "copy" | "file", transparent: boolean): Promise<void> {
  const plan = planCanvasExport(rt, selection);
  if (!plan) return rt.notify("Nothing to export");
  const preparing = setTimeout(() => rt.notify("Preparing image..."), PREPARING_AFTER_MS);
  const own = (err: unknown) => (err instanceof Error && OWN_MESSAGES.has(err.message) ? err.message : null);
  try {
    if (to === "copy") {
      let result: ExportResult | null = null;
      const image = exportCanvasImage(rt, plan, transparent).then((r) => ((result = r), r.blob));
      try {
        // The clipboard item is made at once; its image follows when ready.
        await navigator.clipboard.write([new ClipboardItem({ "image/png": image })]);
        await image;
        rt.notify(withDetails("Copied as image", result!));
      } catch (err) {
        rt.notify(own(err) ?? own(await image.then(() => null, (e: unknown) => e)) ?? "Couldn't copy the image.");
      }
      return;
    }
    let result: ExportResult;
    try {
      result = await exportCanvasImage(rt, plan, transparent);
    } catch (err) {
      return rt.notify(own(err) ?? "Could not save the file. Try again.");
    }
    clearTimeout(preparing);
    try {
      if (!(await saveFile(`${cleanFileName(result.name, "Canvas")}.png`, result.blob))) return;
    } catch {
      return rt.notify("Could not save the file. Try again.");
    }
    rt.notify(withDetails(getPlatform()?.kind === "desktop" ? "Image exported" : "Image saved", result));
  } finally {
    clearTimeout(preparing);
  }
}
