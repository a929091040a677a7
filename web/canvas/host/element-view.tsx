// Drawing one canvas element, by kind, as an absolutely placed box in the world layer.
import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import type { Editor } from "@tiptap/core";
import { Selection, TextSelection } from "@tiptap/pm/state";
import { BlockEditorView } from "@/editor";
import { penOutlinePath } from "../pen";
import { penWidth } from "../hit";
import { shapeOutline } from "../shapes";
import { arrowHead, connectorPathData } from "../routing/label";
import type { ConnectorGeometry } from "../routing/geometry";
import { writeMeasuredNoteHeight, writeMeasuredTextSize } from "../writes/update";
import {
  LABEL_SIZES,
  PAGE_NOTE_ID,
  TEXT_SIZES,
  FRAME_TITLE_HEIGHT,
  FRAME_TITLE_HIT_WIDTH,
  type CanvasElement,
  type ConnectorElement,
  type FrameElement,
  type NoteElement,
  type PenElement,
  type Rect,
  type ShapeElement,
  type TextElement,
} from "../types";
import { dashOf, fillOf, inkOf } from "./colors";
import { elementLabel } from "./labels";
import { useCanvas } from "./runtime";
import { CanvasTextField } from "./text-field";
import { NotePreview } from "./note-preview";
import { StaticNote, useStaticNoteDoc } from "./note-static";
import { MediaBody } from "./media-view";
import { ImageBody } from "./image-view";
import { convertNoteDiagram } from "./mermaid-dialog";

export interface ElementViewProps {
  el: CanvasElement;
  rect: Rect;
  rank: number;
  editing: boolean;
  /** A connector's path; a new object whenever it was routed again. */
  geometry?: ConnectorGeometry;
  labelBox?: Rect;
  live: boolean;
  erasing: boolean;
}

const r2 = (v: number) => Math.round(v * 100) / 100;

function ShapeBody({ el, editing }: { el: ShapeElement; editing: boolean }) {
  const sw = el.strokeWidth;
  const inner = { x: sw / 2, y: sw / 2, w: Math.max(1, el.w - sw), h: Math.max(1, el.h - sw) };
  const dash = dashOf(el.strokeStyle, sw);
  const common = {
    fill: fillOf(el.fill),
    stroke: inkOf(el.stroke),
    strokeWidth: sw,
    strokeDasharray: dash.dasharray,
    strokeLinecap: dash.linecap,
    strokeLinejoin: "round" as const,
  };
  let outline;
  if (el.shape === "ellipse")
    outline = <ellipse cx={inner.x + inner.w / 2} cy={inner.y + inner.h / 2} rx={inner.w / 2} ry={inner.h / 2} {...common} />;
  else if (el.shape === "rect" || el.shape === "rounded") {
    const rx = el.shape === "rounded" ? Math.min(12, inner.w / 2, inner.h / 2) : 0;
    outline = <rect x={inner.x} y={inner.y} width={inner.w} height={inner.h} rx={rx} {...common} />;
  } else {
    const pts = shapeOutline(el.shape, inner).map((p) => `${r2(p.x)},${r2(p.y)}`).join(" ");
    outline = <polygon points={pts} {...common} />;
  }
  const font = LABEL_SIZES[el.labelSize];
  const labelStyle: CSSProperties = { fontSize: font, lineHeight: 1.3, color: "var(--foreground)", textAlign: "center", width: "100%" };
  return (
    <>
      <svg width={el.w} height={el.h} style={{ position: "absolute", inset: 0, overflow: "visible" }} aria-hidden>
        {outline}
      </svg>
      <div className="absolute inset-0 flex items-center justify-center p-2" style={{ overflowWrap: "anywhere" }}>
        {editing ? (
          <CanvasTextField id={el.id} field="label" value={el.label} style={labelStyle} ariaLabel="Shape label" />
        ) : (
          <div style={{ ...labelStyle, whiteSpace: "pre-wrap" }}>{el.label}</div>
        )}
      </div>
    </>
  );
}

function ConnectorBody({ el, geometry, labelBox, editing }: { el: ConnectorElement; geometry?: ConnectorGeometry; labelBox?: Rect; editing: boolean }) {
  const [measured, setMeasured] = useState<{ w: number; h: number } | null>(null);
  const labelRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const n = labelRef.current;
    if (n) setMeasured({ w: n.offsetWidth, h: n.offsetHeight });
    else setMeasured(null);
  }, [el.label, el.labelSize]);
  if (!geometry) return null;
  const sw = el.strokeWidth;
  const size = 8 + 2 * sw;
  const ink = inkOf(el.stroke);
  const dash = dashOf(el.strokeStyle, sw);
  const d = connectorPathData(geometry);
  const heads = [
    arrowHead(el.startArrow, geometry.start, geometry.startDir, size),
    arrowHead(el.endArrow, geometry.end, geometry.endDir, size),
  ];
  const mid = labelBox ? { x: labelBox.x + labelBox.w / 2, y: labelBox.y + labelBox.h / 2 } : null;
  const maskId = `cm-${el.id}`;
  const hole =
    el.label && mid
      ? measured
        ? { x: mid.x - measured.w / 2 - 4, y: mid.y - measured.h / 2 - 4, w: measured.w + 8, h: measured.h + 8 }
        : labelBox!
      : null;
  let area: Rect | null = null;
  if (hole) {
    let minX = hole.x, minY = hole.y, maxX = hole.x + hole.w, maxY = hole.y + hole.h;
    for (const p of geometry.points) {
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    }
    const m = 2 * size + sw + 8;
    area = { x: minX - m, y: minY - m, w: maxX - minX + 2 * m, h: maxY - minY + 2 * m };
  }
  const font = LABEL_SIZES[el.labelSize];
  return (
    <>
      <svg width={1} height={1} style={{ position: "absolute", left: 0, top: 0, overflow: "visible" }} aria-hidden>
        {hole && area ? (
          <mask id={maskId} maskUnits="userSpaceOnUse" x={area.x} y={area.y} width={area.w} height={area.h}>
            <rect x={area.x} y={area.y} width={area.w} height={area.h} fill="white" />
            <rect x={hole.x} y={hole.y} width={hole.w} height={hole.h} rx={4} fill="black" />
          </mask>
        ) : null}
        <g mask={hole ? `url(#${maskId})` : undefined}>
          <path d={d} fill="none" stroke={ink} strokeWidth={sw} strokeDasharray={dash.dasharray} strokeLinecap={dash.linecap} strokeLinejoin="round" />
        </g>
        {heads.map((h, i) =>
          !h ? null : h.kind === "dot" ? (
            <circle key={i} cx={h.center.x} cy={h.center.y} r={h.radius} fill={ink} />
          ) : h.kind === "triangle" ? (
            <polygon key={i} points={h.points.map((p) => `${r2(p.x)},${r2(p.y)}`).join(" ")} fill={ink} stroke={ink} strokeWidth={sw} strokeLinejoin="round" />
          ) : (
            <polyline key={i} points={h.points.map((p) => `${r2(p.x)},${r2(p.y)}`).join(" ")} fill="none" stroke={ink} strokeWidth={sw} strokeLinecap="round" strokeLinejoin="round" />
          ),
        )}
      </svg>
      {mid && (el.label || editing) ? (
        <div
          ref={el.label && !editing ? labelRef : undefined}
          data-connector-label=""
          style={{ position: "absolute", left: mid.x, top: mid.y, transform: "translate(-50%, -50%)", fontSize: font, lineHeight: 1.3, color: ink, whiteSpace: "pre" }}
        >
          {editing ? (
            <CanvasTextField id={el.id} field="label" value={el.label} style={{ fontSize: font, lineHeight: 1.3, color: ink, minWidth: 80, textAlign: "center" }} ariaLabel="Connector label" />
          ) : (
            el.label
          )}
        </div>
      ) : null}
    </>
  );
}

function TextBody({ el, editing }: { el: TextElement; editing: boolean }) {
  const rt = useCanvas();
  const ref = useRef<HTMLDivElement>(null);
  const font = TEXT_SIZES[el.size];
  const style: CSSProperties = {
    fontSize: font,
    lineHeight: 1.3,
    fontWeight: el.bold ? 600 : 400,
    textAlign: el.align,
    color: inkOf(el.color),
    minWidth: 24,
    whiteSpace: el.wrap ? "pre-wrap" : "pre",
    width: el.wrap ? el.w : undefined,
    overflowWrap: el.wrap ? "anywhere" : undefined,
  };
  // Measures the rendered size and stores it shortly after a local change.
  useEffect(() => {
    const n = ref.current;
    if (!n || typeof ResizeObserver === "undefined") return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let last: { w: number; h: number } | null = null;
    const store = () => {
      timer = undefined;
      if (last && !rt.readOnly && rt.observer.changedLocally(el.id)) writeMeasuredTextSize(rt.doc, el.id, last);
    };
    const ro = new ResizeObserver(() => {
      last = { w: n.offsetWidth, h: n.offsetHeight };
      rt.observer.setSize(el.id, last);
      timer ??= setTimeout(store, 120);
    });
    ro.observe(n);
    return () => {
      ro.disconnect();
      if (timer) {
        clearTimeout(timer);
        store();
      }
    };
  }, [rt, el.id]);
  return (
    <div ref={ref} style={{ ...style, display: "inline-block" }}>
      {editing ? (
        <CanvasTextField id={el.id} field="text" value={el.text} style={{ ...style, width: el.wrap ? el.w : Math.max(24, (el.text.length + 1) * font * 0.6), display: "block", height: "auto" }} ariaLabel="Text" />
      ) : (
        el.text || "\u200b"
      )}
    </div>
  );
}

function FrameBody({ el, editing }: { el: FrameElement; editing: boolean }) {
  const bg = el.color === "default" ? "color-mix(in srgb, var(--foreground) 3%, transparent)" : fillOf(el.color);
  return (
    <>
      <div
        className="absolute truncate text-sm text-muted-foreground"
        style={{ left: 0, top: -FRAME_TITLE_HEIGHT, height: FRAME_TITLE_HEIGHT, width: Math.min(el.w, FRAME_TITLE_HIT_WIDTH), lineHeight: `${FRAME_TITLE_HEIGHT}px` }}
        data-frame-title=""
      >
        {editing ? <CanvasTextField id={el.id} field="title" value={el.title} singleLine style={{ width: "100%", lineHeight: `${FRAME_TITLE_HEIGHT}px`, height: FRAME_TITLE_HEIGHT }} ariaLabel="Frame title" /> : el.title || "Frame"}
      </div>
      <div className="absolute inset-0 rounded-lg border border-border" style={{ background: bg }} />
    </>
  );
}

function PenBody({ el, erasing }: { el: PenElement; erasing: boolean }) {
  const d = penOutlinePath(el.points, penWidth(el), el.highlighter);
  return (
    <svg width={el.w} height={el.h} style={{ position: "absolute", inset: 0, overflow: "visible", opacity: erasing ? 0.25 : el.highlighter ? 0.35 : 1 }} aria-hidden>
      <path d={d} fill={inkOf(el.color)} />
    </svg>
  );
}

const TITLE_FIELD = "textarea[aria-label='Page title']";

function NoteBody({ el, editing, live }: { el: NoteElement; editing: boolean; live: boolean }) {
  const rt = useCanvas();
  const card = useRef<HTMLDivElement>(null);
  const editor = useRef<Editor | null>(null);
  const isPage = el.id === PAGE_NOTE_ID;
  const writable = !rt.readOnly;

  // Heights: the view's box follows the rendered card; while edited the stored height follows too.
  useEffect(() => {
    const n = card.current;
    if (!n || !live || typeof ResizeObserver === "undefined") return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let last = -1;
    const store = () => {
      timer = undefined;
      if (last >= 0 && writable) writeMeasuredNoteHeight(rt.doc, el.id, last);
    };
    const ro = new ResizeObserver(() => {
      last = n.offsetHeight;
      rt.observer.setHeight(el.id, last);
      if (editing) timer ??= setTimeout(store, 500);
    });
    ro.observe(n);
    return () => {
      ro.disconnect();
      if (timer) clearTimeout(timer);
      if (editing) store();
    };
  }, [rt, el.id, live, editing, writable]);

  // Editing puts the caret at the pressed point, else at the end; an editor made
  // for the editing (the note had none yet) does so once it is ready.
  const placeCaret = (ed: Editor) => {
    const at = rt.store.state.editPoint;
    // On the page note a press on the title edits the title.
    const title = isPage ? card.current?.querySelector<HTMLTextAreaElement>(TITLE_FIELD) : null;
    if (title && at) {
      const r = title.getBoundingClientRect();
      if (at.x >= r.left && at.x <= r.right && at.y >= r.top && at.y <= r.bottom) return title.focus();
    }
    const pos = at ? ed.view.posAtCoords({ left: at.x, top: at.y })?.pos : undefined;
    const { doc, tr } = ed.state;
    ed.view.dispatch(tr.setSelection(pos !== undefined ? TextSelection.near(doc.resolve(pos)) : Selection.atEnd(doc)));
    // Focused now, not a frame later as the editor's focus command does: by
    // then the user may have moved on (to the title), and the late focus would
    // take the keys from there.
    ed.view.focus();
  };
  useEffect(() => {
    const ed = editor.current;
    if (editing && ed && !ed.isDestroyed) placeCaret(ed);
    // The caret is placed when editing starts, not on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing, rt, isPage]);

  // A live note that is not edited is drawn without an editor when its blocks allow (the page note,
  // with its own heading and collapsed blocks, always has its editor).
  const staticDoc = useStaticNoteDoc(rt.doc.getXmlFragment(el.field), live && !editing && !isPage);

  const bg = el.color === "default" ? "var(--card)" : fillOf(el.color);
  return (
    <div
      ref={card}
      className={editing ? "rounded-xl border border-border shadow-sm" : "rounded-xl border border-border"}
      style={{ background: bg, width: el.w, padding: "16px 12px", maxHeight: live ? undefined : el.h, overflow: live ? undefined : "hidden" }}
      onKeyDown={(e) => {
        if (e.key === "Escape" && !e.defaultPrevented && editing) {
          e.preventDefault();
          rt.stopEditing();
        }
      }}
    >
      {isPage ? (rt.pageHeading?.(editing && writable) ?? <h1 className="mb-2 px-3 text-3xl font-bold">{rt.pageTitle || "Untitled"}</h1>) : null}
      {live && !editing && staticDoc ? (
        <StaticNote doc={staticDoc} />
      ) : live ? (
        <BlockEditorView
          doc={rt.doc}
          field={el.field}
          pageKey={isPage ? rt.pageId : null}
          editable={editing && writable}
          onEditorReady={(ed) => {
            editor.current = ed;
            // An editor that arrives after the user already moved into the note (its title) leaves the caret there.
            if (editing && !card.current?.contains(document.activeElement)) placeCaret(ed);
          }}
          {...rt.editorProps}
          onMermaidConvert={writable ? (code: unknown) => void convertNoteDiagram(rt, el.id, String(code ?? "")) : undefined}
          onArrowUpAtStart={
            isPage
              ? () => {
                  const title = card.current?.querySelector<HTMLTextAreaElement>(TITLE_FIELD);
                  if (!title) return false;
                  title.focus();
                  return true;
                }
              : undefined
          }
        />
      ) : (
        <NotePreview field={el.field} />
      )}
    </div>
  );
}

function ElementViewImpl({ el, rect, rank, editing, geometry, labelBox, live, erasing }: ElementViewProps) {
  const rt = useCanvas();
  const label = elementLabel(el, rt.pageTitle, (id) => rt.observer.get(id));
  const isConnector = el.type === "connector";
  const style: CSSProperties = isConnector
    ? { position: "absolute", left: 0, top: 0, zIndex: rank }
    : {
        position: "absolute",
        left: rect.x,
        top: rect.y,
        width: el.type === "text" && !el.wrap ? undefined : rect.w,
        height: el.type === "note" || el.type === "text" ? undefined : rect.h,
        zIndex: rank,
      };
  style.pointerEvents = editing && el.type === "note" ? "auto" : "none";
  if (editing) style.userSelect = style.WebkitUserSelect = "text";
  return (
    <div
      style={style}
      data-element-id={el.id}
      data-element-type={el.type}
      data-editing={editing ? "" : undefined}
      aria-label={label}
      role="group"
    >
      {el.type === "shape" ? <ShapeBody el={el} editing={editing} /> : null}
      {el.type === "connector" ? <ConnectorBody el={el} geometry={geometry} labelBox={labelBox} editing={editing} /> : null}
      {el.type === "text" ? <TextBody el={el} editing={editing} /> : null}
      {el.type === "frame" ? <FrameBody el={el} editing={editing} /> : null}
      {el.type === "pen" ? <PenBody el={el} erasing={erasing} /> : null}
      {el.type === "note" ? <NoteBody el={el} editing={editing} live={live || editing} /> : null}
      {el.type === "image" ? <ImageBody el={el} /> : null}
      {el.type === "video" || el.type === "audio" ? <MediaBody el={el} /> : null}
    </div>
  );
}

export const ElementView = memo(ElementViewImpl, (a, b) =>
  a.el === b.el &&
  a.rank === b.rank &&
  a.editing === b.editing &&
  a.geometry === b.geometry &&
  a.labelBox === b.labelBox &&
  a.live === b.live &&
  a.erasing === b.erasing &&
  a.rect.x === b.rect.x &&
  a.rect.y === b.rect.y &&
  a.rect.w === b.rect.w &&
  a.rect.h === b.rect.h,
);
