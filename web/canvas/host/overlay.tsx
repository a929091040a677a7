// What is drawn over the world at constant screen size: selection, handles, marquee, guides, drafts and anchors.
import type { CSSProperties } from "react";
import { SIDES, type Rect } from "../types";
import { sideMidpoint } from "../routing/sides";
import { shapeOutline } from "../shapes";
import { handlePoint, handlesOf, segmentHandles } from "./handles";
import { useCanvas } from "./runtime";
import type { CanvasState } from "./store";
import { inkOf } from "./colors";

const INV = "var(--canvas-inv-zoom, 1)";
const px = (n: number) => `calc(${n}px * ${INV})`;
const SEL = "var(--primary)";

export function Outline({ r, width = 1.5, color = SEL, dashed }: { r: Rect; width?: number; color?: string; dashed?: boolean }) {
  const pad = `calc(2px * ${INV})`;
  return (
    <div
      style={{
        position: "absolute",
        left: `calc(${r.x}px - ${pad})`,
        top: `calc(${r.y}px - ${pad})`,
        width: `calc(${r.w}px + 2 * ${pad})`,
        height: `calc(${r.h}px + 2 * ${pad})`,
        border: `${px(width)} ${dashed ? "dashed" : "solid"} ${color}`,
        borderRadius: px(8),
      }}
      data-selection-outline=""
    />
  );
}

function Dot({ x, y, size, square, filled, segment }: { x: number; y: number; size: number; square?: boolean; filled?: boolean; segment?: number }) {
  const style: CSSProperties = {
    position: "absolute",
    left: x,
    top: y,
    width: px(size),
    height: px(size),
    transform: "translate(-50%, -50%)",
    background: filled ? SEL : "var(--background)",
    border: `${px(1.5)} solid ${SEL}`,
    borderRadius: square ? px(2) : "50%",
  };
  return <div style={style} data-handle="" data-segment-handle={segment} />;
}

export function CanvasOverlay({ state }: { state: CanvasState }) {
  const rt = useCanvas();
  const ix = rt.observer.index;
  const single = state.selection.length === 1 ? rt.observer.get(state.selection[0]) : undefined;
  const showHandles = single && state.tool === "select" && state.editingId !== single.id && !rt.readOnly;
  return (
    <>
      {state.selection.map((id) => {
        const el = rt.observer.get(id);
        const r = ix.boundsOf(id);
        if (!el || !r || (showHandles && el.type === "connector")) return null;
        return <Outline key={id} r={el.type === "frame" ? { ...r } : r} />;
      })}
      {showHandles && single.type === "connector"
        ? (() => {
            const g = ix.geometryOf(single.id);
            const segments = g && single.mode === "elbow" ? segmentHandles(g.points, ix.labelBoxOf(single.id), rt.camera().zoom) : [];
            return g ? (
              <>
                {segments.map((h) => (
                  <Dot key={`s${h.k}`} x={h.p.x} y={h.p.y} size={6} square filled segment={h.k} />
                ))}
                <Dot x={g.start.x} y={g.start.y} size={10} />
                <Dot x={g.end.x} y={g.end.y} size={10} />
              </>
            ) : null;
          })()
        : null}
      {showHandles && single.type !== "connector"
        ? handlesOf(single).map((h) => {
            const p = handlePoint(rt.observer.rectOf(single.id)!, h);
            return <Dot key={h} x={p.x} y={p.y} size={9} square />;
          })
        : null}
      {state.marquee ? (
        <div
          data-marquee=""
          style={{
            position: "absolute",
            left: state.marquee.x,
            top: state.marquee.y,
            width: state.marquee.w,
            height: state.marquee.h,
            border: `${px(1)} solid ${SEL}`,
            background: "color-mix(in srgb, var(--primary) 8%, transparent)",
          }}
        />
      ) : null}
      {state.guides.map((g, i) => (
        <div
          key={i}
          data-snap-guide=""
          style={
            g.axis === "x"
              ? { position: "absolute", left: g.pos, top: g.from, height: g.to - g.from, width: px(1), background: "var(--block-pink-text, #e0247a)" }
              : { position: "absolute", top: g.pos, left: g.from, width: g.to - g.from, height: px(1), background: "var(--block-pink-text, #e0247a)" }
          }
        />
      ))}
      {state.draft?.kind === "box" ? (
        state.draft.shape === "frame" ? (
          <div
            style={{
              position: "absolute",
              left: state.draft.rect.x,
              top: state.draft.rect.y,
              width: state.draft.rect.w,
              height: state.draft.rect.h,
              borderRadius: 8,
              background: "color-mix(in srgb, var(--primary) 10%, transparent)",
            }}
          />
        ) : (
          <svg style={{ position: "absolute", left: 0, top: 0, overflow: "visible" }} width={1} height={1}>
            <polygon
              points={shapeOutline(state.draft.shape, state.draft.rect).map((p) => `${p.x},${p.y}`).join(" ")}
              fill="none"
              stroke={SEL}
              style={{ strokeWidth: px(1.5) }}
            />
          </svg>
        )
      ) : null}
      {state.draft?.kind === "connector" ? (
        <svg style={{ position: "absolute", left: 0, top: 0, overflow: "visible" }} width={1} height={1}>
          <line x1={state.draft.from.x} y1={state.draft.from.y} x2={state.draft.to.x} y2={state.draft.to.y} stroke={SEL} style={{ strokeWidth: px(2) }} />
        </svg>
      ) : null}
      {state.draft?.kind === "stroke" ? (
        <svg style={{ position: "absolute", left: 0, top: 0, overflow: "visible", opacity: state.draft.highlighter ? 0.35 : 1 }} width={1} height={1}>
          <path d={state.draft.path} fill={inkOf(state.draft.color)} data-pen-preview="" />
        </svg>
      ) : null}
      {state.anchors
        ? (() => {
            const r = rt.observer.rectOf(state.anchors.id);
            if (!r) return null;
            return SIDES.map((side) => {
              const p = sideMidpoint(r, side);
              return <Dot key={side} x={p.x} y={p.y} size={10} filled={state.anchors!.side === side} />;
            });
          })()
        : null}
    </>
  );
}
