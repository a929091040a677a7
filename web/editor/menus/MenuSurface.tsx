// The one surface of the editor's typed menus: a fixed popover below the
// trigger with titled sections of rows, driven by the keys the editor hands it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { computePosition, flip, offset, shift } from "@floating-ui/react";
import "./menus.css";

export interface MenuRow {
  key: string;
  label: string;
  icon?: ReactNode;
  /** Text on the right: a shortcut, a date, a path. */
  detail?: string;
}

export interface MenuSection<R extends MenuRow = MenuRow> {
  title?: string;
  rows: R[];
}

export interface MenuAnchor {
  left: number;
  top: number;
  bottom: number;
}

export interface MenuSurfaceProps<R extends MenuRow> {
  label: string;
  anchor: MenuAnchor;
  sections: MenuSection<R>[];
  /** Shown when there are no rows. */
  empty: string;
  /** False while the menu plays its closing animation. */
  open: boolean;
  /** Resets the highlight when it changes. */
  query: string;
  choose(row: R): void;
  /** Receives the key handler while the menu is open. */
  bindKeys(handler: ((event: KeyboardEvent) => boolean) | null): void;
}

const EDGE = 8;

/** Index of the first row of each section in the flat row list. */
function sectionStarts(sections: MenuSection[]): number[] {
  const starts: number[] = [];
  let at = 0;
  for (const s of sections) {
    if (s.rows.length) starts.push(at);
    at += s.rows.length;
  }
  return starts;
}

/** Where a key moves the highlight, or null when the key is not the menu's. */
export function moveHighlight(key: string, shiftKey: boolean, active: number, count: number, starts: number[]): number | null {
  if (count === 0) return null;
  if (key === "ArrowDown") return (active + 1) % count;
  if (key === "ArrowUp") return (active - 1 + count) % count;
  if (key === "Tab" && starts.length) {
    const current = starts.filter((s) => s <= active).length - 1;
    const next = shiftKey ? (current - 1 + starts.length) % starts.length : (current + 1) % starts.length;
    return starts[next];
  }
  return null;
}

export function MenuSurface<R extends MenuRow>(props: MenuSurfaceProps<R>) {
  const { sections, open, query, anchor } = props;
  const rows = useMemo(() => sections.flatMap((s) => s.rows), [sections]);
  const starts = useMemo(() => sectionStarts(sections), [sections]);
  const [active, setActive] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const state = useRef({ rows, starts, active, props });
  state.current = { rows, starts, active, props };

  useEffect(() => setActive(0), [query]);
  useEffect(() => {
    if (!open) {
      props.bindKeys(null);
      return;
    }
    props.bindKeys((event) => {
      const { rows, starts, active, props } = state.current;
      if (event.key === "Enter" && !event.shiftKey) {
        const row = rows[active];
        if (!row) return false;
        props.choose(row);
        return true;
      }
      const next = moveHighlight(event.key, event.shiftKey, active, rows.length, starts);
      if (next === null) return event.key === "Tab" || event.key === "ArrowDown" || event.key === "ArrowUp";
      setActive(next);
      return true;
    });
    return () => props.bindKeys(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  // Below the trigger's start, flipped and shifted to stay inside the window.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const reference = {
      getBoundingClientRect: () => ({ x: anchor.left, y: anchor.top, left: anchor.left, top: anchor.top, right: anchor.left, bottom: anchor.bottom, width: 0, height: anchor.bottom - anchor.top }),
    };
    let live = true;
    void computePosition(reference, el, {
      strategy: "fixed",
      placement: "bottom-start",
      middleware: [offset(6), flip({ padding: EDGE }), shift({ padding: EDGE })],
    }).then(({ x, y }) => {
      if (!live) return;
      el.style.left = `${x}px`;
      el.style.top = `${y}px`;
      el.style.visibility = "visible";
    });
    return () => {
      live = false;
    };
  }, [anchor.left, anchor.top, anchor.bottom, rows.length]);

  useLayoutEffect(() => {
    box.current?.querySelector("[data-highlighted=true]")?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  let index = 0;
  return (
    <div
      ref={box}
      className="qv-menu qv-menu-surface"
      data-qv-overlay=""
      data-editor-overlay=""
      data-state={open ? "open" : "closed"}
      style={{ position: "fixed", left: anchor.left, top: anchor.bottom + 6, visibility: "hidden" }}
      onMouseDown={(e) => e.preventDefault()}
    >
      <div className="qv-menu-list" role="listbox" aria-label={props.label}>
        {rows.length === 0 ? <div className="qv-menu-empty">{props.empty}</div> : null}
        {sections.map((section, s) =>
          section.rows.length === 0 ? null : (
            <div key={section.title ?? s} role="group" aria-label={section.title}>
              {section.title ? <div className="qv-menu-label">{section.title}</div> : null}
              {section.rows.map((row) => {
                const i = index++;
                return (
                  <div
                    key={row.key}
                    role="option"
                    aria-selected={i === active}
                    data-index={i}
                    data-highlighted={i === active}
                    className="qv-menu-row"
                    onMouseMove={() => i !== active && setActive(i)}
                    onClick={() => props.choose(row)}
                  >
                    {row.icon ? <span className="qv-menu-icon">{row.icon}</span> : null}
                    <span className="qv-menu-text">{row.label}</span>
                    {row.detail ? <span className="qv-menu-hint">{row.detail}</span> : null}
                  </div>
                );
              })}
            </div>
          ),
        )}
      </div>
      <div className="qv-menu-footer">
        <span>Close menu</span>
        <kbd>esc</kbd>
      </div>
    </div>
  );
}
