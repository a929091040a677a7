// The block handle beside the block under the pointer: a button that adds a
// block and a grip that drags blocks to another place (or beside another
// block, making columns) and, when clicked, opens the block menu.
import { useEffect, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { scrollParent } from "../caretPlace";
import { GripVertical, Plus } from "lucide-react";
import { TextSelection } from "@tiptap/pm/state";
import { useObservable } from "@/app/kit/observable";
import { blockIndex, isHostOnly, type BlockEntry } from "../blockIndex";
import { currentRoots, getBlockSelection } from "../blockSelection";
import { canSideDrop, sideDrop } from "../columns/columnCommands";
import { closeUndoStep } from "../collaboration";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { makeContainer, emptyParagraph } from "../structure/tree";
import { chooseSlot, moveToSlot, slotsFor, type Slot } from "./dropSlots";
import "./handle.css";

const DRAG_START_PX = 4;
const EDGE_ZONE = 56;
const EDGE_SPEED = 22;
const HANDLE_WIDTH = 44;

interface Hover {
  entry: BlockEntry;
  left: number;
  top: number;
  badge: string | null;
}

type Drop = { kind: "slot"; slot: Slot; line: { left: number; top: number; width: number } } | { kind: "side"; side: "left" | "right"; pos: number; line: { left: number; top: number; height: number } };

function indentStep(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return (Number.isFinite(size) && size > 0 ? size : 16) * 1.625;
}


/** The block under a point: position lookup with x kept inside the editor, layout markers skipped. */
export function blockAtPoint(editor: Editor, x: number, y: number): BlockEntry | null {
  const view = editor.view;
  const rect = view.dom.getBoundingClientRect();
  const hit = view.posAtCoords({ left: Math.min(Math.max(x, rect.left + 30), rect.right - 8), top: y });
  if (!hit) return null;
  const index = blockIndex(view.state.doc);
  const $pos = view.state.doc.resolve(hit.inside >= 0 ? hit.inside : hit.pos);
  let found: BlockEntry | null = null;
  for (let d = $pos.depth; d >= 0 && !found; d--) {
    const at = d === 0 ? -1 : $pos.before(d);
    const e = index.byPos.get(at);
    if (e) found = e;
  }
  if (!found) {
    const after = index.byPos.get(hit.inside);
    if (after) found = after;
  }
  if (found?.marker === "column" || found?.marker === "columnList") {
    // Inside a layout the innermost block under the point, else the layout's own block is skipped.
    const inner = index.entries.filter((e) => e.pos > found!.pos && e.end <= found!.end && e.marker === null);
    const dom = inner.map((e) => ({ e, r: (view.nodeDOM(e.pos) as HTMLElement | null)?.getBoundingClientRect() }));
    const under = dom.filter((d) => d.r && y >= d.r.top && y <= d.r.bottom && x >= d.r.left - EDGE_ZONE && x <= d.r.right).pop();
    return under?.e ?? null;
  }
  return found;
}

function contentBox(editor: Editor, entry: BlockEntry): DOMRect | null {
  const dom = editor.view.nodeDOM(entry.pos) as HTMLElement | null;
  const content = dom?.querySelector(":scope > [data-content-type]") as HTMLElement | null;
  return (content ?? dom)?.getBoundingClientRect() ?? null;
}

function placeFor(editor: Editor, entry: BlockEntry): Hover | null {
  const dom = editor.view.nodeDOM(entry.pos) as HTMLElement | null;
  const content = dom?.querySelector(":scope > [data-content-type]") as HTMLElement | null;
  if (!dom || !content) return null;
  const box = content.getBoundingClientRect();
  const style = getComputedStyle(content);
  const fontSize = parseFloat(style.fontSize) || 16;
  const lineHeight = parseFloat(style.lineHeight) || fontSize * 1.6;
  const padTop = parseFloat(style.paddingTop) || 0;
  const collapse = dom.querySelector(":scope > .qv-collapse-btn") ? 24 : 0;
  const level = entry.type === "heading" && !entry.inColumn ? Number(entry.node.firstChild?.attrs.level ?? 1) : 0;
  return {
    entry,
    left: box.left - 4 - HANDLE_WIDTH - collapse,
    top: box.top + padTop + lineHeight / 2 - 12,
    badge: level ? `H${level}` : null,
  };
}

/** Adds an empty paragraph after the block (before with Alt) and types "/" into it, as one undo step. */
export function addBlockWithSlash(editor: Editor, entry: BlockEntry, above: boolean): void {
  const view = editor.view;
  const schema = view.state.schema;
  const tr = view.state.tr;
  const at = above ? entry.pos : entry.end;
  tr.insert(at, makeContainer(schema, emptyParagraph(schema)));
  tr.setSelection(TextSelection.create(tr.doc, at + 2));
  closeUndoStep(view.state);
  view.dispatch(tr.scrollIntoView());
  view.dispatch(view.state.tr.insertText("/"));
  closeUndoStep(view.state);
  view.focus();
}

/** The blocks a grip acts on: the block selection when the block is in it, else the block alone. */
function rootsFor(editor: Editor, entry: BlockEntry): BlockEntry[] {
  const roots = getBlockSelection(editor.state) ? currentRoots(editor.state) : [];
  return roots.some((r) => r.pos <= entry.pos && entry.end <= r.end) ? roots : [entry];
}

export function openBlockMenu(editor: Editor, runtime: EditorRuntime, roots: BlockEntry[], anchor: () => DOMRect | null): void {
  const ids = roots.map((r) => r.id).filter((id): id is string => !!id);
  if (ids.length === 0) return;
  runtime.blockUi.set({ blockIds: ids, anchor });
}

export function BlockHandle({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const [hover, setHover] = useState<Hover | null>(null);
  const [drop, setDrop] = useState<Drop | null>(null);
  const [ghost, setGhost] = useState<{ x: number; y: number; text: string } | null>(null);
  const editable = useObservable(runtime.editable);
  const menuOpen = useObservable(runtime.blockUi) !== null;
  const dragging = useRef(false);
  const pressed = useRef(false);
  const last = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    if (!editable || menuOpen) {
      setHover(null);
      return;
    }
    const view = editor.view;
    const update = () => {
      const p = last.current;
      if (!p || dragging.current || editor.isDestroyed) return;
      const rect = view.dom.getBoundingClientRect();
      const inside = p.x >= rect.left - 120 && p.x <= rect.right + 8 && p.y >= rect.top - 2 && p.y <= rect.bottom + 2;
      const overResize = (document.elementFromPoint(p.x, p.y) as Element | null)?.closest?.(".nv-column-resize");
      const entry = inside && !overResize ? blockAtPoint(editor, p.x, p.y) : null;
      setHover(entry ? placeFor(editor, entry) : null);
    };
    const onMove = (e: MouseEvent) => {
      if ((e.target as Element | null)?.closest?.(".qv-block-handle")) return;
      last.current = { x: e.clientX, y: e.clientY };
      update();
    };
    const onLeave = () => {
      last.current = null;
      setHover(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key.length === 1 && !e.ctrlKey && !e.metaKey) setHover(null);
    };
    // A scroll inside the content (a long code line or a wide table following
    // the caret) moves no block: answering it would bring the handle back on
    // every key typed there.
    const onScroll = (e: Event) => {
      if (!(e.target instanceof Node && view.dom.contains(e.target))) update();
    };
    document.addEventListener("mousemove", onMove);
    document.documentElement.addEventListener("mouseleave", onLeave);
    view.dom.addEventListener("keydown", onKey);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.documentElement.removeEventListener("mouseleave", onLeave);
      view.dom.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [editor, editable, menuOpen]);

  const startGrip = (e: React.MouseEvent) => {
    if (e.button !== 0 || !hover) return;
    e.preventDefault();
    pressed.current = true;
    const entry = hover.entry;
    const start = { x: e.clientX, y: e.clientY };
    const view = editor.view;
    let moved = false;
    let roots: BlockEntry[] = [];
    let shield: HTMLDivElement | null = null;
    let current: Drop | null = null;
    let frame = 0;
    let pointer = start;
    const scroller = scrollParent(view.dom);
    const marked: HTMLElement[] = [];

    const compute = () => {
      frame = 0;
      const p = pointer;
      // The scroll container scrolls by itself near its edges.
      if (scroller) {
        const r = scroller.getBoundingClientRect();
        const depth = p.y < r.top + EDGE_ZONE ? p.y - (r.top + EDGE_ZONE) : p.y > r.bottom - EDGE_ZONE ? p.y - (r.bottom - EDGE_ZONE) : 0;
        if (depth) {
          scroller.scrollTop += Math.max(-EDGE_SPEED, Math.min(EDGE_SPEED, (depth / EDGE_ZONE) * EDGE_SPEED));
          frame = requestAnimationFrame(compute);
        }
      }
      current = dropAt(p.x, p.y);
      setDrop(current);
    };

    const dropAt = (x: number, y: number): Drop | null => {
      const target = blockAtPoint(editor, x, y);
      if (!target) return null;
      const box = contentBox(editor, target);
      const dom = view.nodeDOM(target.pos) as HTMLElement | null;
      if (!box || !dom) return null;
      const editorWidth = view.dom.getBoundingClientRect().width;
      const hostOnly = roots.some((r) => isHostOnly(r.node));
      if (editorWidth >= 640 && box.width >= 120 && target.marker === null && !hostOnly) {
        const side = x >= box.left - 60 && x <= box.left - 20 ? "left" : Math.abs(x - box.right) <= 40 ? "right" : null;
        if (side && canSideDrop(view.state.doc, roots, target.pos)) {
          const outer = dom.getBoundingClientRect();
          return { kind: "side", side, pos: target.pos, line: { left: side === "left" ? box.left - 6 : box.right + 4, top: outer.top, height: outer.height } };
        }
      }
      const outer = dom.getBoundingClientRect();
      const half = y < outer.top + outer.height / 2 ? "upper" : "lower";
      const index = blockIndex(view.state.doc);
      const slots = slotsFor(index, roots, target, half);
      const wanted = roots[0].depth - layoutsAround(roots[0]) + Math.round((x - start.x) / indentStep());
      const slot = chooseSlot(slots, wanted);
      if (!slot) return null;
      const ref = index.entries.find((e) => e.id === slot.id);
      const refDom = ref ? (view.nodeDOM(ref.pos) as HTMLElement | null) : null;
      if (!ref || !refDom) return null;
      const r = refDom.getBoundingClientRect();
      const editorLeft = view.dom.getBoundingClientRect().left;
      const left = Math.max(editorLeft, (contentBox(editor, ref)?.left ?? r.left) + (slot.level - ref.depth) * indentStep());
      const width = Math.max(24, view.dom.getBoundingClientRect().right - left);
      const top = slot.target === "before" ? r.top - 3 : slot.target === "firstChild" ? (contentBox(editor, ref)?.bottom ?? r.bottom) + 1 : r.bottom + 1;
      return { kind: "slot", slot, line: { left, top, width } };
    };

    const layoutsAround = (e: BlockEntry) => {
      let n = 0;
      const index = blockIndex(view.state.doc);
      for (let at = e.parentPos; at !== null; ) {
        const p = index.byPos.get(at);
        if (!p) break;
        if (p.marker) n++;
        at = p.parentPos;
      }
      return n;
    };

    const begin = () => {
      moved = true;
      dragging.current = true;
      roots = rootsFor(editor, entry);
      const first = roots[0].node.firstChild;
      const text = (first?.textContent ?? "").slice(0, 48) || "Empty block";
      setGhost({ x: pointer.x, y: pointer.y, text: roots.length > 1 ? `${text} +${roots.length - 1}` : text });
      shield = document.createElement("div");
      shield.className = "qv-drag-shield";
      document.body.append(shield);
      document.body.classList.add("qv-no-select");
      for (const r of roots) {
        const dom = view.nodeDOM(r.pos) as HTMLElement | null;
        if (dom) {
          dom.classList.add("qv-dragging");
          marked.push(dom);
        }
      }
      setHover(null);
    };

    const end = (apply: boolean) => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", onCancel);
      document.removeEventListener("pointercancel", onCancel);
      if (frame) cancelAnimationFrame(frame);
      shield?.remove();
      document.body.classList.remove("qv-no-select");
      for (const el of marked) el.classList.remove("qv-dragging");
      dragging.current = false;
      setDrop(null);
      setGhost(null);
      if (!apply) return;
      if (!moved) {
        const box = () => (view.nodeDOM(entry.pos) as HTMLElement | null)?.getBoundingClientRect() ?? null;
        openBlockMenu(editor, runtime, rootsFor(editor, entry), box);
        return;
      }
      const target = current;
      if (!target || editor.isDestroyed) return;
      const tr = view.state.tr;
      const ok = target.kind === "slot" ? moveToSlot(tr, roots, target.slot) : sideDrop(tr, roots, target.pos, target.side);
      if (!ok) return;
      dispatchOwnStep(view, tr.scrollIntoView());
      view.focus();
      // The moved blocks settle into place.
      requestAnimationFrame(() => {
        const ids = new Set(roots.map((r) => r.id));
        for (const e of blockIndex(view.state.doc).entries) {
          if (!ids.has(e.id)) continue;
          const dom = view.nodeDOM(e.pos) as HTMLElement | null;
          if (!dom) continue;
          dom.classList.add("qv-settle");
          dom.addEventListener("animationend", () => dom.classList.remove("qv-settle"), { once: true });
        }
      });
    };

    const onMove = (ev: MouseEvent) => {
      pointer = { x: ev.clientX, y: ev.clientY };
      if (!moved) {
        if (Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < DRAG_START_PX) return;
        begin();
      }
      setGhost((g) => (g ? { ...g, x: ev.clientX, y: ev.clientY } : g));
      if (!frame) frame = requestAnimationFrame(compute);
    };
    const onUp = () => end(true);
    const onCancel = () => end(false);
    const onKey = (ev: KeyboardEvent) => {
      if (ev.key === "Escape") {
        ev.preventDefault();
        ev.stopPropagation();
        end(false);
      }
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    document.addEventListener("keydown", onKey, true);
    // A lost window or a cancelled pointer ends the drag too.
    window.addEventListener("blur", onCancel);
    document.addEventListener("pointercancel", onCancel);
  };

  return (
    <>
      {hover && editable && !menuOpen ? (
        <div className="qv-block-handle" data-editor-overlay="" style={{ left: hover.left, top: hover.top }}>
          {hover.badge ? <span className="qv-handle-badge">{hover.badge}</span> : null}
          <button
            type="button"
            className="qv-handle-button"
            aria-label="Insert a block below (Alt: above)"
            title="Click to add below, Alt-click to add above"
            onMouseDown={(e) => e.preventDefault()}
            onClick={(e) => addBlockWithSlash(editor, hover.entry, e.altKey)}
          >
            <Plus className="size-4" />
          </button>
          <button
            type="button"
            className="qv-handle-button qv-handle-grip"
            aria-label="Drag to move, click for the block menu"
            title="Drag to move, click for the menu"
            onMouseDown={startGrip}
            onClick={() => {
              // A click without a press (keyboard or automation) opens the menu; a press already did.
              if (pressed.current) {
                pressed.current = false;
                return;
              }
              const entry = hover.entry;
              openBlockMenu(editor, runtime, rootsFor(editor, entry), () => (editor.view.nodeDOM(entry.pos) as HTMLElement | null)?.getBoundingClientRect() ?? null);
            }}
            onKeyDown={(e) => {
              if (e.key !== "Enter" && e.key !== " ") return;
              e.preventDefault();
              const entry = hover.entry;
              openBlockMenu(editor, runtime, rootsFor(editor, entry), () => (editor.view.nodeDOM(entry.pos) as HTMLElement | null)?.getBoundingClientRect() ?? null);
            }}
          >
            <GripVertical className="size-4" />
          </button>
        </div>
      ) : null}
      {drop?.kind === "slot" ? <div className="qv-drop-line" style={{ left: drop.line.left, top: drop.line.top, width: drop.line.width }} /> : null}
      {drop?.kind === "side" ? <div className="qv-drop-line is-side" style={{ left: drop.line.left, top: drop.line.top, height: drop.line.height }} /> : null}
      {ghost ? (
        <div className="qv-drag-ghost" style={{ left: ghost.x + 14, top: ghost.y + 10 }}>
          {ghost.text}
        </div>
      ) : null}
    </>
  );
}
