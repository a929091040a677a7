// The welcome canvas made for new workspaces: the page note, three frames and what they hold.
import type * as Y from "yjs";
import { markdownToDoc } from "@/content/markdown";
import { writeTreeToFragment } from "@/content/blocks";
import { newId } from "@/content/ids";
import { CANVAS_MEASURE } from "@/content/origins";
import { surfaceOf } from "./parse";
import { insertCanvasElements } from "./writes/insert";
import { estimateNoteHeight, fitFrame, placeInRow, snapRound, snapUp } from "./layout";
import { PAGE_NOTE_FIELD, PAGE_NOTE_ID, type Rect } from "./types";
import type { NewCanvasElement } from "./writes/fields";

export const WELCOME_BODY =
  "This is a canvas: an endless board. Drag the empty space to move around, pinch or hold ⌘ or Ctrl and scroll to zoom. Everything here can be moved, changed or deleted.";
const STICKIES = [
  { color: "yellow", text: "Notes hold any blocks, like a page: lists, checkboxes, images." },
  { color: "blue", text: "Double-click a note to write in it." },
  { color: "green", text: "Drag a note to move it." },
] as const;
const INSTRUCTIONS = "Press N for a note, S for a shape, C to connect two things, P to draw, F for a frame. Hold Space and drag to move around.";
const WRITE_HERE = "Write something here.";

/** Fills an empty canvas with the welcome layout; answers whether it did. */
export function seedWelcomeCanvas(doc: Y.Doc, userId: string): boolean {
  const surface = surfaceOf(doc);
  if (surface.size > 0) return false;
  const pageH = estimateNoteHeight(WELCOME_BODY, 720) + 40;
  const frameTop = snapRound(pageH + 24 + 32 + 24);
  const contentTop = frameTop + 24;
  const stickyH = Math.max(...STICKIES.map((s) => estimateNoteHeight(s.text, 240)));
  const instructionsH = Math.ceil(Math.ceil(INSTRUCTIONS.length / Math.floor(288 / (18 * 0.58))) * 18 * 1.5);
  const E = Math.max(stickyH, 80, instructionsH + 24 + estimateNoteHeight(WRITE_HERE, 240));
  const frameH = snapUp(E + 48);

  const notes = placeInRow(STICKIES.map(() => ({ w: 240, h: stickyH })), { x: 24, y: contentTop });
  const f1: Rect = { ...fitFrame(notes), y: frameTop, h: frameH };
  const f2x = f1.x + f1.w + 48;
  const f2: Rect = { x: f2x, y: frameTop, w: snapUp(3 * 160 + 2 * 176 + 48), h: frameH };
  const shapeY = contentTop + snapRound((E - 80) / 2);
  const f3x = f2.x + f2.w + 48;
  const f3: Rect = { x: f3x, y: frameTop, w: snapUp(288 + 48), h: frameH };

  const ids = { notes: STICKIES.map(() => newId()), shapes: [newId(), newId(), newId()], last: newId() };
  const els: NewCanvasElement[] = [
    { type: "frame", title: "Sticky notes", ...f1 },
    { type: "frame", title: "Shapes and arrows", ...f2 },
    { type: "frame", title: "Your turn", ...f3 },
    ...STICKIES.map((s, i) => ({ type: "note" as const, id: ids.notes[i], color: s.color, ...notes[i] })),
    ...["Capture", "Sort", "Do"].map((label, i) => ({
      type: "shape" as const,
      id: ids.shapes[i],
      shape: "rounded",
      label,
      x: f2.x + 24 + i * (160 + 176),
      y: shapeY,
      w: 160,
      h: 80,
    })),
  ];
  const textH = instructionsH;
  els.push(
    { type: "text", text: INSTRUCTIONS, size: "m", wrap: true, x: f3.x + 24, y: contentTop, w: 288, h: textH },
    { type: "note", id: ids.last, color: "yellow", x: f3.x + 24, y: snapUp(contentTop + textH + 24), w: 240, h: estimateNoteHeight(WRITE_HERE, 240) },
    { type: "connector", from: { id: ids.shapes[0], side: "right" }, to: { id: ids.shapes[1], side: "left" }, mode: "elbow" },
    { type: "connector", from: { id: ids.shapes[1], side: "right" }, to: { id: ids.shapes[2], side: "left" }, mode: "elbow", label: "when it is ready" },
    { type: "connector", from: { id: ids.notes[0] }, to: { id: ids.shapes[0] }, mode: "curve" },
  );
  doc.transact(() => {
    insertCanvasElements(doc, [{ type: "note", id: PAGE_NOTE_ID, field: PAGE_NOTE_FIELD, x: 0, y: 0, w: 720, h: pageH, z: "a0" }], userId);
    writeTreeToFragment(doc.getXmlFragment(PAGE_NOTE_FIELD), markdownToDoc(WELCOME_BODY));
    insertCanvasElements(doc, els, userId);
    for (const [i, s] of STICKIES.entries()) writeTreeToFragment(doc.getXmlFragment(`note:${ids.notes[i]}`), markdownToDoc(s.text));
    writeTreeToFragment(doc.getXmlFragment(`note:${ids.last}`), markdownToDoc(WRITE_HERE));
  }, CANVAS_MEASURE);
  return true;
}
