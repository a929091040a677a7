// Plays an agent's changes over the open page: the blocks it touched are
// tinted in turn while a labelled cursor moves from one to the next. Canvas
// changes show here too where the page shows the elements (notes shown in the
// page, elements inside the page's live frames); a canvas change with nothing
// to show here waits for the canvas view (the page switching to canvas).
import { useEffect, useRef, useState } from "react";
import { pageDocName } from "@/content/names";
import { useWorkspace } from "@/app/workspace-provider";
import { playerFor } from "./player";
import { readActivityRecord, type ActivityStep, type AgentActivityRecord } from "./record";

export const MAX_STOPS = 6;
export const STOP_MS = 380;
export const LAST_STOP_MS = 900;
export const MOVE_MS = 320;
export const FADE_MS = 600;
export const CURSOR_HIDE_MS = 300;
export const REDUCED_MS = 1500;
const MAX_QUEUED = 2;

export interface Mark {
  key: string;
  kind: "box" | "line";
  x: number;
  y: number;
  w: number;
  h: number;
  fading: boolean;
  /** Where a deleted element stood. */
  dashed?: boolean;
}

/** Steps merged into at most 6 evenly split groups. */
export function stopsOf(steps: readonly ActivityStep[]): ActivityStep[][] {
  if (steps.length <= MAX_STOPS) return steps.map((s) => [s]);
  const out: ActivityStep[][] = [];
  for (let i = 0; i < MAX_STOPS; i++) out.push(steps.slice(Math.floor((i * steps.length) / MAX_STOPS), Math.floor(((i + 1) * steps.length) / MAX_STOPS)));
  return out;
}

function blockEl(root: HTMLElement, id: string): HTMLElement | null {
  return root.querySelector<HTMLElement>(`[data-node-type="blockContainer"][data-id="${CSS.escape(id)}"]`);
}

/** The marks of the steps over the page body `root`, in its coordinates. */
export function pageMarks(root: HTMLElement, steps: readonly ActivityStep[], key: string): Mark[] {
  const base = root.getBoundingClientRect();
  const out: Mark[] = [];
  const box = (k: string, r: DOMRect) => out.push({ key: k, kind: "box", x: r.left - base.left, y: r.top - base.top, w: r.width, h: r.height, fading: false });
  steps.forEach((s, si) => {
    if ("ids" in s) {
      // Canvas elements the page shows: its notes and what its live frames draw.
      if (s.k === "delete") return;
      s.ids.forEach((id, ii) => {
        const q = CSS.escape(id);
        root.querySelectorAll<HTMLElement>(`[data-element-id="${q}"], [data-canvas-note-id="${q}"]`).forEach((el, ei) => box(`${key}-${si}-${ii}-${ei}`, el.getBoundingClientRect()));
      });
      return;
    }
    if (s.k === "remove") {
      const anchor = s.after ? blockEl(root, s.after) : null;
      const r = anchor?.getBoundingClientRect();
      out.push({ key: `${key}-${si}`, kind: "line", x: 0, y: r ? r.bottom - base.top : 0, w: base.width, h: 2, fading: false });
      return;
    }
    s.blocks.forEach((id, bi) => {
      const el = blockEl(root, id);
      if (el) box(`${key}-${si}-${bi}`, el.getBoundingClientRect());
    });
  });
  return out;
}

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

/** Mounted inside the page body (positioned); plays this page's agent activity. */
export function AgentActivityOverlay({ pageId, root }: { pageId: string; root: React.RefObject<HTMLElement | null> }) {
  const marksFor = (steps: readonly ActivityStep[], key: string) => (root.current ? pageMarks(root.current, steps, key) : null);
  // Block steps are this view's own (their blocks may still be mounting); canvas steps only where the page shows them.
  const played = useActivityPlayback(pageId, marksFor, (steps) => steps.some((s) => "blocks" in s) || (marksFor(steps, "shows")?.length ?? 0) > 0);
  return <ActivityMarks {...played} />;
}

/**
 * Plays a page's agent activity: the marks `marksFor` finds for each stop,
 * and the labelled cursor. `shows` tells whether this view can show a
 * record's steps at all; one it cannot show is left for another view.
 */
export function useActivityPlayback(
  pageId: string,
  marksFor: (steps: readonly ActivityStep[], key: string) => Mark[] | null,
  shows: (steps: readonly ActivityStep[]) => boolean,
) {
  const { workspaceId, sync } = useWorkspace();
  const [marks, setMarks] = useState<Mark[]>([]);
  const [cursor, setCursor] = useState<{ x: number; y: number; label: string } | null>(null);
  const queue = useRef<AgentActivityRecord[]>([]);
  const playing = useRef(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const marksForRef = useRef(marksFor);
  marksForRef.current = marksFor;
  const showsRef = useRef(shows);
  showsRef.current = shows;

  useEffect(() => {
    const later = (ms: number, fn: () => void) => timers.current.push(setTimeout(fn, ms));
    let n = 0;
    const showBriefly = (record: AgentActivityRecord, ms: number) => {
      const key = `r${++n}`;
      const all = marksForRef.current(record.steps, key);
      if (!all) return;
      setMarks((m) => [...m, ...all]);
      later(ms, () => setMarks((m) => m.map((x) => (x.key.startsWith(`${key}-`) ? { ...x, fading: true } : x))));
      later(ms + FADE_MS, () => setMarks((m) => m.filter((x) => !x.key.startsWith(`${key}-`))));
    };
    const next = () => {
      const record = queue.current.shift();
      if (!record) {
        playing.current = false;
        return;
      }
      playing.current = true;
      if (!marksForRef.current([], "probe")) return next();
      if (reducedMotion()) {
        showBriefly(record, REDUCED_MS);
        later(REDUCED_MS, next);
        return;
      }
      const stops = stopsOf(record.steps);
      let at = 0;
      stops.forEach((stop, i) => {
        const last = i === stops.length - 1;
        later(at, () => {
          const key = `r${++n}`;
          const found = marksForRef.current(stop, key) ?? [];
          const first = found[0];
          if (first) setCursor({ x: first.x + first.w, y: first.y, label: record.label });
          setMarks((m) => [...m, ...found]);
          const hold = last ? LAST_STOP_MS : STOP_MS;
          later(hold, () => setMarks((m) => m.map((x) => (x.key.startsWith(`${key}-`) ? { ...x, fading: true } : x))));
          later(hold + FADE_MS, () => setMarks((m) => m.filter((x) => !x.key.startsWith(`${key}-`))));
        });
        at += (last ? LAST_STOP_MS : STOP_MS) + (last ? 0 : MOVE_MS);
      });
      later(at + CURSOR_HIDE_MS, () => {
        setCursor(null);
        next();
      });
    };
    const view = {
      play(record: AgentActivityRecord) {
        queue.current.push(record);
        // Older queued plays are shown at once, briefly.
        while (queue.current.length > MAX_QUEUED) showBriefly(queue.current.shift()!, STOP_MS);
        if (!playing.current) next();
      },
      shows: (record: AgentActivityRecord) => showsRef.current(record.steps),
    };
    const name = pageDocName(workspaceId, pageId);
    const player = playerFor(name);
    const detach = player.attach(view);
    // Changes agents make elsewhere arrive as messages on the document.
    const off = sync?.onDocMessage(name, (payload) => {
      const record = readActivityRecord(payload);
      if (record) player.push(record);
    });
    return () => {
      detach();
      off?.();
      for (const t of timers.current) clearTimeout(t);
      timers.current = [];
      queue.current = [];
      playing.current = false;
    };
  }, [workspaceId, pageId, sync]);

  return { marks, cursor };
}

/** A length that keeps its screen size inside the canvas's camera layer (which sets the inverse zoom). */
const onScreen = (px: number) => `calc(${px}px * var(--canvas-inv-zoom, 1))`;

/**
 * The marks and the cursor, in the coordinates of the element they are
 * mounted in. `inCamera`: mounted in the canvas's camera layer, where the
 * tints scale with the zoom but their 2 px outlines and the cursor keep their
 * screen size.
 */
export function ActivityMarks({ marks, cursor, inCamera = false }: { marks: Mark[]; cursor: { x: number; y: number; label: string } | null; inCamera?: boolean }) {
  if (!marks.length && !cursor) return null;
  return (
    <div className="pointer-events-none absolute inset-0 z-10" data-testid="agent-activity" aria-hidden="true">
      {marks.map((m) => (
        <div
          key={m.key}
          className="absolute rounded-sm transition-opacity"
          style={{
            left: m.x,
            top: m.y,
            width: m.w,
            height: m.h,
            opacity: m.fading ? 0 : 1,
            transitionDuration: `${FADE_MS}ms`,
            background: m.kind === "box" ? "color-mix(in srgb, var(--color-primary, #6d5bd0) 12%, transparent)" : "var(--color-primary, #6d5bd0)",
            ...(inCamera
              ? { border: `${onScreen(2)} ${m.dashed ? "dashed" : "solid"} var(--color-primary, #6d5bd0)`, borderRadius: onScreen(6), boxSizing: "border-box" as const }
              : {}),
          }}
        />
      ))}
      {cursor ? (
        <div
          className="absolute rounded-full bg-primary px-2 py-0.5 text-[11px] font-medium text-primary-foreground shadow"
          style={{
            left: cursor.x,
            top: cursor.y,
            // It moves between stops; a zoom changes its size at once.
            transitionProperty: "left, top",
            transitionDuration: `${MOVE_MS}ms`,
            ...(inCamera ? { transform: "scale(var(--canvas-inv-zoom, 1))", transformOrigin: "0 0", whiteSpace: "nowrap" as const } : {}),
          }}
          data-testid="agent-cursor"
        >
          {cursor.label}
        </div>
      ) : null}
    </div>
  );
}
