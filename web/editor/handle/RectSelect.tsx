// The rectangle selection: a drag in the page margin beside the editor draws
// a box, and the blocks it meets become the block selection.
import { useEffect, useState } from "react";
import type { Editor } from "@tiptap/core";
import { scrollParent } from "../caretPlace";
import { blockIndex, type BlockEntry } from "../blockIndex";
import { selectBlocks, setBlockSelection } from "../blockSelection";

const START_PX = 4;
const EDGE_ZONE = 56;
const EDGE_SPEED = 22;
const SKIP = "a, button, input, textarea, select, summary, [role=button], [contenteditable], [data-qv-overlay], [data-editor-overlay]";


/** The blocks a box meets: top-level blocks by their vertical extent, blocks inside columns by both. */
export function blocksInBox(editor: Editor, box: { left: number; top: number; right: number; bottom: number }): BlockEntry[] {
  const view = editor.view;
  const index = blockIndex(view.state.doc);
  const out: BlockEntry[] = [];
  for (const e of index.entries) {
    if (e.marker !== null || index.hidden.has(e.pos) || !e.id) continue;
    const parent = e.parentPos === null ? null : index.byPos.get(e.parentPos);
    const inColumn = parent?.marker === "column";
    if (e.depth !== 0 && !inColumn) continue;
    const r = (view.nodeDOM(e.pos) as HTMLElement | null)?.getBoundingClientRect();
    if (!r) continue;
    const vertical = r.bottom >= box.top && r.top <= box.bottom;
    const horizontal = r.right >= box.left && r.left <= box.right;
    if (vertical && (!inColumn || horizontal)) out.push(e);
  }
  return out;
}

export function RectSelect({ editor }: { editor: Editor }) {
  const [rect, setRect] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  useEffect(() => {
    const view = editor.view;
    const scroller = scrollParent(view.dom);
    if (!scroller) return;
    const onDown = (e: MouseEvent) => {
      if (e.button !== 0 || !editor.isEditable) return;
      const target = e.target as Element | null;
      if (!target || view.dom.contains(target) || target.closest(SKIP)) return;
      const edRect = view.dom.getBoundingClientRect();
      if (e.clientX >= edRect.left && e.clientX <= edRect.right) return;
      const startScroll = scroller.scrollTop;
      const start = { x: e.clientX, y: e.clientY };
      let pointer = start;
      let moved = false;
      let frame = 0;
      const draw = () => {
        frame = 0;
        const r = scroller.getBoundingClientRect();
        const depth = pointer.y < r.top + EDGE_ZONE ? pointer.y - (r.top + EDGE_ZONE) : pointer.y > r.bottom - EDGE_ZONE ? pointer.y - (r.bottom - EDGE_ZONE) : 0;
        if (depth) scroller.scrollTop += Math.max(-EDGE_SPEED, Math.min(EDGE_SPEED, (depth / EDGE_ZONE) * EDGE_SPEED));
        // The press point follows the container's scrolling.
        const y0 = start.y - (scroller.scrollTop - startScroll);
        const box = { left: Math.min(start.x, pointer.x), right: Math.max(start.x, pointer.x), top: Math.min(y0, pointer.y), bottom: Math.max(y0, pointer.y) };
        setRect({ left: box.left, top: box.top, width: box.right - box.left, height: box.bottom - box.top });
        const hit = blocksInBox(editor, box);
        if (hit.length) selectBlocks(view, hit[0].id!, hit[hit.length - 1].id!);
        else view.dispatch(setBlockSelection(view.state.tr, null));
        if (depth) frame = requestAnimationFrame(draw);
      };
      const onMove = (ev: MouseEvent) => {
        pointer = { x: ev.clientX, y: ev.clientY };
        if (!moved && Math.hypot(pointer.x - start.x, pointer.y - start.y) < START_PX) return;
        if (!moved) document.body.classList.add("qv-no-select");
        moved = true;
        if (!frame) frame = requestAnimationFrame(draw);
      };
      const end = () => {
        document.removeEventListener("mousemove", onMove);
        document.removeEventListener("mouseup", end);
        document.removeEventListener("keydown", onKey, true);
        document.removeEventListener("pointercancel", end);
        window.removeEventListener("blur", end);
        if (frame) cancelAnimationFrame(frame);
        document.body.classList.remove("qv-no-select");
        setRect(null);
        if (editor.isDestroyed) return;
        // A press without movement clears the block selection.
        if (!moved) view.dispatch(setBlockSelection(view.state.tr, null));
        view.focus();
      };
      const onKey = (ev: KeyboardEvent) => {
        if (ev.key === "Escape") end();
      };
      document.addEventListener("mousemove", onMove);
      document.addEventListener("mouseup", end);
      document.addEventListener("keydown", onKey, true);
      // A cancelled pointer or a lost window ends it too.
      document.addEventListener("pointercancel", end);
      window.addEventListener("blur", end);
    };
    scroller.addEventListener("mousedown", onDown);
    return () => scroller.removeEventListener("mousedown", onDown);
  }, [editor]);
  return rect ? <div className="qv-select-box" style={rect} /> : null;
}
