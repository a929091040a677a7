// The table menu: opened from a row or column grip or the "Cell options"
// button, filtered by its search field, driven by the pointer or the keys.
import { useEffect, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { CellSelection } from "@tiptap/pm/tables";
import { useObservable } from "@/app/kit/observable";
import { COLOR_NAMES } from "@/content/blocks/colors";
import type { EditorRuntime } from "../runtime";
import { clearCells, colorSelection, currentColor, deleteLines, duplicateLines, insertLine, mergeSelectedCells, selectionIsMerged, splitSelectedCell, tableTarget, toggleHeaderLine } from "./tableActions";
import type { TableMenuRequest } from "./tableMenuState";

const CLOSE_MS = 130;
const PER_ROW = 5;
const isApple = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

interface Row {
  id: string;
  label: string;
  run?: () => void;
  colors?: true;
  checked?: boolean;
  hint?: string;
  destructive?: boolean;
  separated?: boolean;
}

const capitalise = (s: string) => s[0].toUpperCase() + s.slice(1);

function menuRows(editor: Editor, runtime: EditorRuntime, req: TableMenuRequest): Row[] {
  const view = editor.view;
  const notify = (message: string) => runtime.callbacks().onNotice?.({ id: "table-limit", message });
  const state = view.state;
  const t = tableTarget(state);
  if (!t) return [];
  if (req.kind === "cells") {
    const sel = state.selection;
    const several = sel instanceof CellSelection && t.map.cellsInRect(t.rect).length > 1;
    return [
      { id: "color", label: "Color", colors: true },
      ...(several ? [{ id: "merge", label: "Merge cells", run: () => mergeSelectedCells(view, notify) }] : []),
      ...(selectionIsMerged(state) ? [{ id: "split", label: "Split cell", run: () => splitSelectedCell(view) }] : []),
      { id: "clear", label: "Clear contents", run: () => clearCells(view, notify) },
    ];
  }
  const axis = req.kind;
  const first = axis === "row" ? t.rect.top === 0 : t.rect.left === 0;
  const header = axis === "row" ? "headerRow" : "headerColumn";
  const [before, after] = axis === "row" ? ["above", "below"] : ["left", "right"];
  return [
    ...(first ? [{ id: "header", label: axis === "row" ? "Header row" : "Header column", checked: t.table.attrs[header] === true, run: () => toggleHeaderLine(view, axis) }] : []),
    { id: "color", label: "Color", colors: true },
    { id: "before", label: `Insert ${before}`, run: () => insertLine(view, axis, false, notify) },
    { id: "after", label: `Insert ${after}`, run: () => insertLine(view, axis, true, notify) },
    { id: "duplicate", label: "Duplicate", hint: isApple ? "⌘D" : "Ctrl+D", run: () => duplicateLines(view, axis, notify) },
    { id: "clear", label: "Clear contents", run: () => clearCells(view, notify) },
    { id: "delete", label: "Delete", destructive: true, separated: true, run: () => deleteLines(view, axis, notify) },
  ];
}

export function TableMenu({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const req = useObservable(runtime.tableUi) as TableMenuRequest | null;
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [swatch, setSwatch] = useState<number | null>(null);
  const [closing, setClosing] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setQuery("");
    setActive(0);
    setSwatch(null);
    setClosing(false);
    if (req) requestAnimationFrame(() => search.current?.focus());
  }, [req]);

  const close = (refocus = true) => {
    setClosing(true);
    setTimeout(() => {
      if (runtime.tableUi.get() === req) runtime.tableUi.set(null);
    }, CLOSE_MS);
    if (refocus && !editor.isDestroyed) editor.view.focus();
  };

  useEffect(() => {
    if (!req) return;
    const outside = (e: Event) => {
      if (!box.current?.contains(e.target as Node)) close(false);
    };
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("mousedown", outside, true);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("mousedown", outside, true);
    };
  });

  if (!req || editor.isDestroyed) return null;
  const rows = menuRows(editor, runtime, req).filter((r) => r.label.toLowerCase().includes(query.trim().toLowerCase()));
  const kind = req.kind === "cells" ? "cell" : req.kind;
  const swatches: { which: "text" | "background"; color: string }[] = (["text", "background"] as const).flatMap((which) => COLOR_NAMES.map((color) => ({ which, color })));
  const currentText = currentColor(editor.state, req.kind, "text") ?? "default";
  const currentBackground = currentColor(editor.state, req.kind, "background") ?? "default";

  const choose = (row: Row | undefined) => {
    if (!row) return;
    if (row.colors) {
      setSwatch(0);
      return;
    }
    row.run?.();
    close();
  };
  const paint = (i: number) => {
    const s = swatches[i];
    colorSelection(editor.view, req.kind, s.which, s.color === "default" ? null : s.color);
    close();
  };

  const onKey = (e: React.KeyboardEvent) => {
    const n = rows.length;
    if (swatch !== null) {
      const moves: Record<string, number> = { ArrowDown: PER_ROW, ArrowUp: -PER_ROW, ArrowRight: 1, ArrowLeft: -1 };
      if (e.key === "ArrowLeft" && swatch % PER_ROW === 0) setSwatch(null);
      else if (e.key in moves) setSwatch(Math.min(swatches.length - 1, Math.max(0, swatch + moves[e.key])));
      else if (e.key === "Enter") paint(swatch);
      else if (e.key === "Escape") setSwatch(null);
      else return;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (n) setActive((active + (e.key === "ArrowDown" ? 1 : -1) + n) % n);
    } else if (e.key === "Enter") choose(rows[active]);
    else if (e.key === "ArrowRight" && rows[active]?.colors) setSwatch(0);
    else if (e.key === "Escape") close();
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div
      ref={box}
      className={`qv-menu qv-table-menu${closing ? " is-closing" : ""}`}
      role="menu"
      aria-label={`${capitalise(kind)} menu`}
      style={{ position: "fixed", left: req.left, top: req.bottom + 4 }}
      onKeyDown={onKey}
    >
      <input
        ref={search}
        className="qv-table-menu-search"
        placeholder="Search actions..."
        aria-label="Search actions..."
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setActive(0);
        }}
      />
      {rows.length === 0 ? <div className="qv-menu-empty">No actions found</div> : null}
      {rows.map((row, i) => (
        <div key={row.id}>
          {row.separated ? <div className="qv-menu-separator" role="separator" /> : null}
          <div
            role={row.checked === undefined ? "menuitem" : "menuitemcheckbox"}
            aria-checked={row.checked}
            data-active={i === active}
            data-destructive={row.destructive || undefined}
            className="qv-menu-item"
            onMouseEnter={() => setActive(i)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => choose(row)}
          >
            <span>{row.label}</span>
            <span className="qv-menu-hint">{row.checked ? "✓" : row.colors ? "›" : (row.hint ?? "")}</span>
          </div>
        </div>
      ))}
      {swatch !== null ? (
        <div className="qv-table-colors" role="menu" aria-label="Color">
          {(["text", "background"] as const).map((which, half) => (
            <div key={which}>
              <div className="qv-menu-section">{which === "text" ? "Text color" : "Background"}</div>
              <div className="qv-table-swatches">
                {COLOR_NAMES.map((c, j) => {
                  const i = half * COLOR_NAMES.length + j;
                  const current = (which === "text" ? currentText : currentBackground) === c;
                  return (
                    <button
                      key={c}
                      type="button"
                      role="menuitemradio"
                      aria-checked={current}
                      aria-label={`${which === "text" ? "Text" : "Background"} ${capitalise(c)}`}
                      title={capitalise(c)}
                      data-active={i === swatch}
                      className={`qv-table-swatch is-${which}`}
                      data-color={c}
                      onMouseDown={(e) => e.preventDefault()}
                      onClick={() => paint(i)}
                    >
                      A
                    </button>
                  );
                })}
              </div>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
