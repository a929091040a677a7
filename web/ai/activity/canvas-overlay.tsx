// Plays an agent's changes inside the canvas view: the elements it touched
// (and where deleted ones stood) are tinted in turn under the labelled cursor.
// Mounted in the canvas's camera layer, so marks are in canvas coordinates;
// the outlines and the cursor keep their screen size at any zoom.
import type { Rect } from "@/canvas/types";
import { ActivityMarks, useActivityPlayback, type Mark } from "./page-overlay";
import type { ActivityStep } from "./record";

/** A little room around each element so the tint shows past its edge. */
const PAD = 6;

export function canvasMarks(steps: readonly ActivityStep[], key: string, boundsOf: (id: string) => Rect | undefined): Mark[] {
  const out: Mark[] = [];
  const box = (k: string, r: Rect, dashed = false) =>
    out.push({ key: k, kind: "box", x: r.x - PAD, y: r.y - PAD, w: r.w + 2 * PAD, h: r.h + 2 * PAD, fading: false, ...(dashed ? { dashed } : {}) });
  steps.forEach((s, si) => {
    if (s.k === "delete") {
      s.rects.forEach(([x, y, w, h], ri) => box(`${key}-${si}-d${ri}`, { x: x!, y: y!, w: w!, h: h! }, true));
      return;
    }
    if (!("ids" in s)) return;
    s.ids.forEach((id, ii) => {
      const r = boundsOf(id);
      if (r) box(`${key}-${si}-${ii}`, r);
    });
  });
  return out;
}

export function CanvasActivityOverlay({ pageId, boundsOf }: { pageId: string; boundsOf: (id: string) => Rect | undefined }) {
  const marksFor = (steps: readonly ActivityStep[], key: string) => canvasMarks(steps, key, boundsOf);
  const played = useActivityPlayback(pageId, marksFor, (steps) => marksFor(steps, "shows").length > 0);
  return <ActivityMarks {...played} inCamera />;
}
