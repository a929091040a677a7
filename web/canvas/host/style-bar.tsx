// The style bar over the selection: colours, shapes, strokes, sizes, connector styles, the media and note menus, arrangement and export.
import { useState, type ReactNode } from "react";
import { readingOrder, unionAll } from "../geometry";
import { embedFramesInPage } from "../writes/embed";
import { updateCanvasElements, type CanvasPatch } from "../writes/update";
import { alignCanvasElements, distributeCanvasElements, type AlignEdge } from "../writes/move";
import { PAGE_NOTE_ID, PALETTE, type CanvasElement } from "../types";
import { toScreen } from "./camera";
import { fillOf, inkOf } from "./colors";
import { SHAPE_NAMES } from "./labels";
import { useCamera, useCanvas } from "./runtime";
import type { CanvasState } from "./store";
import { runCanvasExport, TRANSPARENT_KEY } from "./export-image";
import { copyFileId, downloadCanvasMedia, fileIdOf } from "./media";
import { mediaToNote, noteMediaOf, noteToMedia } from "../writes/convert";
import { movePageNote, notesShownInPage, setNoteShownInPage } from "../writes/pageNotes";

type Key = "color" | "size" | "align" | "bold" | "shape" | "fill" | "stroke" | "strokeWidth" | "strokeStyle" | "labelSize" | "mode" | "startArrow" | "endArrow" | "penSize";

/** The style keys each element offers. */
export function styleKeysOf(el: CanvasElement): Key[] {
  switch (el.type) {
    case "note":
    case "frame":
      return ["color"];
    case "text":
      return ["color", "size", "align", "bold"];
    case "shape":
      return ["shape", "fill", "stroke", "strokeWidth", "strokeStyle", "labelSize"];
    case "connector":
      return ["mode", "startArrow", "endArrow", "stroke", "strokeWidth", "strokeStyle", ...(el.label ? (["labelSize"] as const) : [])];
    case "pen":
      return ["color", "penSize"];
    default:
      return [];
  }
}

/** The keys every selected element offers. */
export function commonStyleKeys(els: readonly CanvasElement[]): Key[] {
  if (els.length === 0) return [];
  let keys = styleKeysOf(els[0]);
  for (const el of els.slice(1)) {
    const k = new Set(styleKeysOf(el));
    keys = keys.filter((x) => k.has(x));
  }
  return keys;
}

const SIZES = [["s", "Small"], ["m", "Medium"], ["l", "Large"], ["xl", "Extra large"]] as const;
const MENUS: Record<Exclude<Key, "color" | "fill" | "stroke" | "bold">, { label: string; field: string; options: readonly (readonly [unknown, string])[] }> = {
  size: { label: "Size", field: "size", options: SIZES },
  labelSize: { label: "Label size", field: "labelSize", options: SIZES },
  align: { label: "Text align", field: "align", options: [["left", "Left"], ["center", "Center"], ["right", "Right"]] },
  shape: { label: "Shape", field: "shape", options: Object.entries(SHAPE_NAMES) as [string, string][] },
  strokeWidth: { label: "Stroke width", field: "strokeWidth", options: [[1, "Thin"], [2, "Medium"], [4, "Thick"]] },
  strokeStyle: { label: "Stroke style", field: "strokeStyle", options: [["solid", "Solid"], ["dashed", "Dashed"], ["dotted", "Dotted"]] },
  mode: { label: "Connector style", field: "mode", options: [["straight", "Straight"], ["elbow", "Elbow"], ["curve", "Curve"]] },
  startArrow: { label: "Start arrowhead", field: "startArrow", options: [["none", "None"], ["arrow", "Arrow"], ["triangle", "Triangle"], ["dot", "Dot"]] },
  endArrow: { label: "End arrowhead", field: "endArrow", options: [["none", "None"], ["arrow", "Arrow"], ["triangle", "Triangle"], ["dot", "Dot"]] },
  penSize: { label: "Pen size", field: "size", options: [[2, "2"], [4, "4"], [8, "8"], [16, "16"]] },
};

const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-accent aria-checked:font-semibold";
const barBtn = "h-7 rounded px-2 text-xs hover:bg-accent aria-expanded:bg-accent";

function common(els: readonly CanvasElement[], field: string): unknown {
  const vals = els.map((e) => (e as unknown as Record<string, unknown>)[field]);
  return vals.every((v) => v === vals[0]) ? vals[0] : undefined;
}

export function StyleBar({ state, tick }: { state: CanvasState; tick: number }) {
  const rt = useCanvas();
  const [open, setOpen] = useState<string | null>(null);
  const [transparent, setTransparent] = useState(() => localStorage.getItem(TRANSPARENT_KEY) === "1");
  void tick;
  const camera = useCamera(rt);
  const els = state.selection.map((id) => rt.observer.get(id)).filter((e): e is CanvasElement => !!e);
  const editingNote = state.editingId && rt.observer.get(state.editingId)?.type === "note";
  const keys = commonStyleKeys(els);
  const others = els.filter((e) => e.id !== PAGE_NOTE_ID);
  if (rt.readOnly || state.tool !== "select" || editingNote || others.length === 0) return null;
  const box = unionAll(els.map((e) => rt.observer.index.boundsOf(e.id)!).filter(Boolean));
  if (!box) return null;
  const cam = camera;
  const top = toScreen(cam, { x: box.x + box.w / 2, y: box.y });
  const bottom = toScreen(cam, { x: box.x, y: box.y + box.h });
  const size = rt.viewportSize();
  const above = top.y - 12 - 40 >= 8;
  const y = above ? top.y - 12 - 40 : Math.min(bottom.y + 12, size.h - 40 - 72);
  const x = Math.max(8, Math.min(size.w - 8, top.x));

  const done = () => {
    setOpen(null);
    rt.host()?.focus({ preventScroll: true });
  };
  const write = (patch: CanvasPatch) => {
    rt.undo?.cut();
    updateCanvasElements(rt.doc, state.selection, patch, rt.observer.measured);
    rt.undo?.cut();
    done();
  };
  const menu = (id: string, label: string, content: ReactNode, opts: { title?: string; pressed?: boolean } = {}) => (
    <div className="relative" key={id}>
      <button
        type="button"
        className={barBtn}
        aria-expanded={open === id}
        aria-haspopup="menu"
        title={opts.title}
        aria-pressed={opts.pressed}
        onClick={() => setOpen(open === id ? null : id)}
      >
        {label}
      </button>
      {open === id ? (
        <div role="menu" aria-label={label} className="absolute left-0 top-8 z-20 min-w-40 rounded-md border border-border bg-popover p-1 shadow-lg">
          {content}
        </div>
      ) : null}
    </div>
  );
  const choice = (field: string, value: unknown, label: ReactNode, key?: string) => (
    <button key={key ?? String(value)} type="button" role="menuitemradio" aria-checked={common(els, field) === value} className={item} onClick={() => write({ [field]: value })}>
      {label}
    </button>
  );
  const swatches = (field: "color" | "fill" | "stroke", asText: boolean) => (
    <div className="grid grid-cols-5 gap-1 p-1">
      {field === "fill" ? choice("fill", "none", "No fill", "none") : null}
      {PALETTE.map((c) => (
        <button
          key={c}
          type="button"
          role="menuitemradio"
          aria-checked={common(els, field) === c}
          aria-label={c[0].toUpperCase() + c.slice(1)}
          className="h-6 w-6 rounded border border-border aria-checked:ring-2 aria-checked:ring-primary"
          style={asText ? { color: inkOf(c), background: "var(--background)" } : { background: fillOf(c) }}
          onClick={() => write({ [field]: c })}
        >
          {asText ? "A" : ""}
        </button>
      ))}
    </div>
  );
  const controls: ReactNode[] = [];
  const runExport = (to: "copy" | "file") => {
    done();
    void runCanvasExport(rt, state.selection, to, transparent);
  };
  const frames = els.filter((e) => e.type === "frame");
  if (frames.length > 0) {
    const insertIntoPage = () => {
      done();
      const ordered = readingOrder(frames);
      rt.undo?.cut();
      const blocks = embedFramesInPage(rt.doc, ordered, rt.pageId);
      rt.undo?.cut();
      if (blocks.length === 0) return;
      const show = rt.showBlockInPage;
      rt.notify(blocks.length === 1 ? "Inserted into page" : `Inserted ${blocks.length} frames into page`, show ? { label: "Show", run: () => show(blocks[0]) } : undefined);
    };
    controls.push(
      <button key="insert-page" type="button" className={barBtn} onClick={insertIntoPage}>
        Insert into page
      </button>,
    );
  }
  controls.push(
    menu("export", "Export as image", (
      <>
        {typeof ClipboardItem !== "undefined" ? (
          <button type="button" role="menuitem" className={item} onClick={() => runExport("copy")}>
            Copy as image
          </button>
        ) : null}
        <button type="button" role="menuitem" className={item} onClick={() => runExport("file")}>
          Download as image
        </button>
        <label className={item}>
          <input
            type="checkbox"
            checked={transparent}
            onChange={(e) => {
              setTransparent(e.target.checked);
              localStorage.setItem(TRANSPARENT_KEY, e.target.checked ? "1" : "0");
            }}
          />
          Transparent background
        </label>
      </>
    )),
  );
  if (keys.includes("color")) {
    const label = els.some((e) => e.type === "text") ? "Text color" : els.some((e) => e.type === "pen") ? "Color" : "Background";
    controls.push(menu("color", label, swatches("color", label !== "Background")));
  }
  if (keys.includes("fill")) controls.push(menu("fill", "Fill", swatches("fill", false)));
  if (keys.includes("stroke")) controls.push(menu("stroke", "Stroke color", swatches("stroke", true)));
  for (const k of keys) {
    if (k === "color" || k === "fill" || k === "stroke" || k === "bold") continue;
    const m = MENUS[k];
    controls.push(menu(k, m.label, m.options.map(([v, l]) => choice(m.field, v, l))));
  }
  if (keys.includes("bold")) {
    const on = common(els, "bold") === true;
    controls.push(
      <button key="bold" type="button" className={barBtn} aria-pressed={on} onClick={() => write({ bold: on ? undefined : true })}>
        Bold
      </button>,
    );
  }
  if (els.some((e) => e.type === "connector" && e.route)) {
    controls.push(
      <button key="route" type="button" className={barBtn} onClick={() => write({ route: undefined })}>
        Reset route
      </button>,
    );
  }
  if (els.length === 1) {
    const only = els[0];
    const change = (run: () => boolean) => {
      done();
      rt.undo?.cut();
      run();
      rt.undo?.cut();
    };
    const menuItem = (label: string, run: () => void, opts: { disabled?: boolean; detail?: string } = {}) => (
      <button key={label} type="button" role="menuitem" className={item} disabled={opts.disabled} onClick={run}>
        <span>{label}</span>
        {opts.detail ? <span className="ml-auto text-xs text-muted-foreground">{opts.detail}</span> : null}
      </button>
    );
    if (only.type === "video" || only.type === "audio") {
      controls.push(
        menu("media", only.type === "video" ? "Video menu" : "Audio menu", [
          menuItem("Download", () => (done(), void downloadCanvasMedia(rt, only))),
          fileIdOf(only) ? menuItem("Copy file ID", () => (done(), void copyFileId(rt, only))) : null,
          menuItem("Open in a note", () => change(() => mediaToNote(rt.doc, only, rt.userId, rt.observer.measured))),
        ]),
      );
    } else if (only.type === "note" && only.id !== PAGE_NOTE_ID) {
      // The menu's entries are read only while it is open: the bar draws again on every change of the
      // board (each frame of a drag), and the page's notes are a walk over every element.
      const opened = open === "note";
      const shown = opened ? notesShownInPage(rt.observer.index.elements.values()) : [];
      const at = shown.findIndex((n) => n.id === only.id);
      const media = opened ? noteMediaOf(rt.doc, only) : null;
      controls.push(
        menu("note", "Note menu", !opened ? [] : [
          only.showInPage
            ? menuItem("Hide from page", () => change(() => setNoteShownInPage(rt.doc, only.id, false)))
            : menuItem("Show in page", () => change(() => setNoteShownInPage(rt.doc, only.id, true))),
          menuItem("Move up in page", () => change(() => movePageNote(rt.doc, only.id, "up")), { disabled: at <= 0 }),
          menuItem("Move down in page", () => change(() => movePageNote(rt.doc, only.id, "down")), { disabled: at < 0 || at === shown.length - 1 }),
          media
            ? menuItem(media.mime.startsWith("video/") ? "Turn into video" : "Turn into audio", () => change(() => noteToMedia(rt.doc, only, rt.userId, rt.observer.measured)), {
                detail: only.showInPage ? "Leaves page mode" : undefined,
              })
            : null,
        ], { title: "Note in page mode", pressed: only.showInPage }),
      );
    }
  }
  if (els.length >= 2) {
    const align = (edge: AlignEdge) => {
      rt.undo?.cut();
      alignCanvasElements(rt.doc, state.selection, edge, rt.observer.measured);
      rt.undo?.cut();
      done();
    };
    const dist = (d: "horizontal" | "vertical") => {
      rt.undo?.cut();
      distributeCanvasElements(rt.doc, state.selection, d, rt.observer.measured);
      rt.undo?.cut();
      done();
    };
    const entries: [string, () => void][] = [
      ["Align left", () => align("left")],
      ["Align center", () => align("hcenter")],
      ["Align right", () => align("right")],
      ["Align top", () => align("top")],
      ["Align middle", () => align("vcenter")],
      ["Align bottom", () => align("bottom")],
      ["Distribute horizontally", () => dist("horizontal")],
      ["Distribute vertically", () => dist("vertical")],
    ];
    controls.push(
      menu("align", "Align and distribute", entries.map(([l, f]) => (
        <button key={l} type="button" role="menuitem" className={item} onClick={f}>
          {l}
        </button>
      ))),
    );
  }
  return (
    <div
      data-canvas-chrome=""
      role="toolbar"
      aria-label="Style"
      className="absolute z-10 flex -translate-x-1/2 items-center gap-0.5 rounded-lg border border-border bg-background p-1 shadow-md"
      style={{ left: x, top: Math.max(8, y) }}
    >
      {controls}
    </div>
  );
}
