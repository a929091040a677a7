// Exporting a selection of the canvas as a PNG image.
import { frameChildren, unionAll } from "../geometry";
import { PAGE_NOTE_ID, type Rect } from "../types";
import { saveFile } from "@/platform/save-file";
import type { CanvasRuntime } from "./runtime";

export const EXPORT_PADDING = 32;
/** The longest side of an exported image in pixels. */
export const MAX_EXPORT_SIDE = 8192;
export const TRANSPARENT_KEY = "norvane:export-transparent";

export interface ExportPlan {
  rect: Rect;
  ids: string[];
  name: string;
  scale: number;
}

const safeName = (s: string) => s.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, " ").replace(/\s+/g, " ").trim().slice(0, 120);

/**
 * What an export of the selection draws: the elements (frames with their
 * children, never the page note), their box with padding, a file name after
 * the single frame or the page, and a scale of 2 kept under the size limit.
 */
export function planCanvasExport(rt: Pick<CanvasRuntime, "observer" | "pageTitle">, selection: readonly string[]): ExportPlan | null {
  const ob = rt.observer;
  const ids = new Set<string>();
  for (const id of selection) {
    const el = ob.get(id);
    if (!el || id === PAGE_NOTE_ID) continue;
    ids.add(id);
    if (el.type === "frame") for (const c of frameChildren(el, ob.all(), ob.measured)) ids.add(c.id);
  }
  const box = unionAll([...ids].map((id) => ob.index.boundsOf(id)!).filter(Boolean));
  if (!box) return null;
  const rect = { x: box.x - EXPORT_PADDING, y: box.y - EXPORT_PADDING, w: box.w + 2 * EXPORT_PADDING, h: box.h + 2 * EXPORT_PADDING };
  const frames = selection.map((id) => ob.get(id)).filter((el) => el?.type === "frame");
  const base = frames.length === 1 && selection.length === 1 && frames[0]!.type === "frame" ? frames[0]!.title || "Frame" : rt.pageTitle || "Canvas";
  const scale = Math.min(2, MAX_EXPORT_SIDE / Math.max(rect.w, rect.h));
  return { rect, ids: [...ids], name: `${safeName(base) || "Canvas"}.png`, scale };
}

let running = false;

/** Draws the plan's elements from the live world layer into a PNG. */
export async function exportCanvasImage(rt: CanvasRuntime, plan: ExportPlan, transparent: boolean): Promise<Blob> {
  if (running) throw new Error("Export already running");
  running = true;
  try {
    const { domToBlob } = await import("modern-screenshot");
    const world = rt.host()?.querySelector<HTMLElement>("[data-canvas-layer=world]");
    if (!world) throw new Error("The canvas is not shown");
    const keep = new Set(plan.ids);
    const bg = transparent ? null : getComputedStyle(rt.host()!).backgroundColor || "#fff";
    return await domToBlob(world, {
      width: Math.ceil(plan.rect.w),
      height: Math.ceil(plan.rect.h),
      scale: plan.scale,
      backgroundColor: bg,
      style: { transform: `translate(${-plan.rect.x}px, ${-plan.rect.y}px)`, transformOrigin: "0 0", willChange: "auto" },
      filter: (node) => {
        if (!(node instanceof HTMLElement) || !node.dataset.elementId) return true;
        return node.parentElement !== world || keep.has(node.dataset.elementId);
      },
    });
  } finally {
    running = false;
  }
}

/** Whether an export is running (the export items are disabled meanwhile). */
export const exportRunning = () => running;

/** Exports the selection to the clipboard or a file and says how it went; a cancelled save says nothing. */
export async function runCanvasExport(rt: CanvasRuntime, selection: readonly string[], to: "copy" | "file", transparent: boolean): Promise<void> {
  const plan = planCanvasExport(rt, selection);
  if (!plan) return rt.notify("Nothing to export");
  try {
    const blob = await exportCanvasImage(rt, plan, transparent);
    if (to === "copy") {
      await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
      rt.notify("Image copied");
    } else if (await saveFile(plan.name, blob)) rt.notify("Image exported");
  } catch (err) {
    rt.notify(err instanceof Error ? err.message : "The image could not be exported");
  }
}
