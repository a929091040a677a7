// The block menu: turn into, colour, duplicate, move, delete and the rest
// for the blocks it was opened for; driven by the pointer or the keys.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { computePosition, flip, offset, shift } from "@floating-ui/react";
import { Check, ChevronRight } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { COLOR_NAMES } from "@/content/blocks/colors";
import { deleteRoots, selectBlocks } from "../blockSelection";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { submenuSide } from "../menus/submenuSide";
import { applyBlockColor, blockMenuRows, capitalise, currentBlockColor, menuRoots, turnIntoRows, type Submenu } from "./blockMenuRows";

const PER_ROW = 5;

interface PageHit {
  id: string;
  title: string;
  icon?: string;
}

type Search = (query: string) => Promise<readonly PageHit[]> | readonly PageHit[];

/** Opens a submenu to the left of its row when the right side has no room. */
function placeSubmenu(el: HTMLDivElement | null): void {
  const row = el?.parentElement;
  if (!el || !row) return;
  el.classList.toggle("is-left", submenuSide(row.getBoundingClientRect(), el.offsetWidth, window.innerWidth) === "left");
}

export function BlockMenu({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const request = useObservable(runtime.blockUi);
  if (!request) return null;
  return <BlockMenuBody key={request.blockIds.join(",") + (request.section ?? "")} editor={editor} runtime={runtime} />;
}

function BlockMenuBody({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const request = useObservable(runtime.blockUi)!;
  const [tick, setTick] = useState(0);
  const roots = useMemo(() => menuRoots(editor, request.blockIds), [editor, request.blockIds, tick]);
  const host = runtime.callbacks();
  const notify = (message: string) => host.onNotice?.({ id: "block-menu", message });
  const rows = blockMenuRows(editor, host, roots, notify, runtime);
  const [active, setActive] = useState(0);
  const initial = request.section === "turnInto" ? "turn" : ((request.section as Submenu | undefined) ?? null);
  const [sub, setSub] = useState<Submenu | null>(initial);
  const [subActive, setSubActive] = useState(0);
  const [closing, setClosing] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  // Opening makes the blocks the block selection.
  useEffect(() => {
    const ids = roots.map((r) => r.id!).filter(Boolean);
    if (ids.length) selectBlocks(editor.view, ids[0], ids[ids.length - 1]);
    box.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const close = (refocus = true) => {
    setClosing(true);
    setTimeout(() => runtime.blockUi.set(null), 130);
    if (refocus) editor.view.focus();
  };

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close(false);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const firstDom = roots[0] ? (editor.view.nodeDOM(roots[0].pos) as HTMLElement | null) : null;
    const rect = request.anchor?.() ?? firstDom?.getBoundingClientRect() ?? null;
    if (!rect) return;
    const reference = { getBoundingClientRect: () => rect };
    void computePosition(reference, el, { strategy: "fixed", placement: "bottom-start", middleware: [offset(8), flip({ padding: 8 }), shift({ padding: { top: 56, left: 8, right: 8, bottom: 8 } })] }).then(({ x, y }) => {
      el.style.left = `${x}px`;
      el.style.top = `${Math.max(56, y)}px`;
      el.style.visibility = "visible";
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const runRow = (i: number) => {
    const row = rows[i];
    if (!row) return;
    if (row.submenu) {
      setActive(i);
      setSub(row.submenu);
      setSubActive(0);
      return;
    }
    row.run?.();
    if (row.stays) setTick((t) => t + 1);
    else close();
  };

  const turnRows = sub === "turn" ? turnIntoRows(editor, roots) : [];
  const colorCells = (["text", "background"] as const).flatMap((target) => COLOR_NAMES.map((color) => ({ target, color })));

  const onKeyDown = (e: React.KeyboardEvent) => {
    if ((e.target as HTMLElement).tagName === "INPUT") {
      if (e.key === "Escape") {
        e.preventDefault();
        setSub(null);
        box.current?.focus();
      }
      return;
    }
    const mod = e.metaKey || e.ctrlKey;
    const key = e.key;
    const handled = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    if (key === "Escape") {
      handled();
      if (sub) setSub(null);
      else close();
      return;
    }
    if (mod && key === "/") return (handled(), close());
    if (mod && key.toLowerCase() === "d") return (handled(), runRow(rows.findIndex((r) => r.id === "duplicate")));
    if (mod && key.toLowerCase() === "j" && rows.some((r) => r.id === "askAi")) return (handled(), runRow(rows.findIndex((r) => r.id === "askAi")));
    if (!mod && (key === "Backspace" || key === "Delete")) return (handled(), runRow(rows.findIndex((r) => r.id === "delete")));
    if (key === "Tab") return handled();
    if (sub === "turn") {
      const n = turnRows.length;
      if (key === "ArrowDown") return (handled(), setSubActive((subActive + 1) % n));
      if (key === "ArrowUp") return (handled(), setSubActive((subActive - 1 + n) % n));
      if (key === "ArrowLeft") return (handled(), setSub(null));
      if (key === "Enter") {
        handled();
        const row = turnRows[subActive];
        if (row && !row.disabled) {
          row.run();
          close();
        }
      }
      return;
    }
    if (sub === "color") {
      const n = colorCells.length;
      if (key === "ArrowDown") return (handled(), setSubActive(Math.min(n - 1, subActive + PER_ROW)));
      if (key === "ArrowUp") return (handled(), setSubActive(Math.max(0, subActive - PER_ROW)));
      if (key === "ArrowRight") return (handled(), setSubActive(Math.min(n - 1, subActive + 1)));
      if (key === "ArrowLeft") return (handled(), subActive % PER_ROW === 0 ? setSub(null) : setSubActive(subActive - 1));
      if (key === "Enter") {
        handled();
        const cell = colorCells[subActive];
        applyBlockColor(editor, roots, cell.target, cell.color);
        close();
      }
      return;
    }
    if (key === "ArrowDown") return (handled(), setActive((active + 1) % rows.length));
    if (key === "ArrowUp") return (handled(), setActive((active - 1 + rows.length) % rows.length));
    if (key === "ArrowRight" && rows[active]?.submenu) return (handled(), runRow(active));
    if (key === "Enter") return (handled(), runRow(active));
  };

  return (
    <div
      ref={box}
      role="menu"
      aria-label="Block menu"
      tabIndex={-1}
      className="qv-menu qv-block-menu"
      data-editor-overlay=""
      data-qv-overlay=""
      data-state={closing ? "closed" : "open"}
      style={{ position: "fixed", left: 0, top: 0, visibility: "hidden" }}
      onKeyDown={onKeyDown}
    >
      {rows.map((row, i) => (
        <div key={row.id}>
          {row.separated && i > 0 ? <div className="qv-menu-separator" role="separator" /> : null}
          {row.section ? <div className="qv-menu-label">{row.section}</div> : null}
          <div
            role="menuitem"
            aria-haspopup={row.submenu ? "menu" : undefined}
            data-highlighted={i === active && !sub}
            data-destructive={row.destructive ? "" : undefined}
            className="qv-menu-row"
            onMouseEnter={() => !sub && setActive(i)}
            onClick={() => runRow(i)}
          >
            <span className="qv-menu-text" title={row.hint}>
              {row.label}
            </span>
            {row.checked !== undefined ? <span aria-checked={row.checked} role="img" aria-label={row.checked ? "On" : "Off"}>{row.checked ? <Check className="size-4" /> : null}</span> : null}
            {row.shortcut ? <span className="qv-menu-hint">{row.shortcut}</span> : null}
            {row.submenu ? <ChevronRight className="size-4 text-muted-foreground" /> : null}
          </div>
          {sub && rows[active]?.submenu === sub && i === active ? (
            <div ref={placeSubmenu} className="qv-menu qv-block-submenu" role="menu" aria-label={row.label}>
              {sub === "turn"
                ? turnRows.map((t, j) => (
                    <div
                      key={t.id}
                      role="menuitemradio"
                      aria-checked={!!t.checked}
                      aria-disabled={t.disabled || undefined}
                      data-highlighted={j === subActive}
                      className="qv-menu-row"
                      onMouseEnter={() => setSubActive(j)}
                      onClick={() => {
                        if (t.disabled) return;
                        t.run();
                        close();
                      }}
                    >
                      <span className="qv-menu-text">{t.label}</span>
                      {t.checked ? <Check className="size-4" /> : null}
                    </div>
                  ))
                : null}
              {sub === "color" ? <ColorGrids editor={editor} runtime={runtime} roots={roots} active={subActive} onDone={() => close()} /> : null}
              {sub === "move" ? (
                <MoveTo
                  editor={editor}
                  runtime={runtime}
                  rootsIds={roots.map((r) => r.id!)}
                  onDone={() => close()}
                  onBack={() => {
                    setSub(null);
                    box.current?.focus();
                  }}
                />
              ) : null}
            </div>
          ) : null}
        </div>
      ))}
    </div>
  );
}

function ColorGrids({ editor, roots, active, onDone }: { editor: Editor; runtime: EditorRuntime; roots: ReturnType<typeof menuRoots>; active: number; onDone(): void }) {
  let index = 0;
  return (
    <>
      {(["text", "background"] as const).map((target) => {
        const current = currentBlockColor(roots[0], target);
        return (
          <div key={target}>
            <div className="qv-menu-label">{target === "text" ? "Text color" : "Background"}</div>
            <div className="qv-table-swatches" role="group" aria-label={target === "text" ? "Text color" : "Background"}>
              {COLOR_NAMES.map((color) => {
                const i = index++;
                return (
                  <button
                    key={color}
                    type="button"
                    role="menuitemradio"
                    aria-checked={color === current}
                    aria-label={`${capitalise(color)} ${target === "text" ? "text" : "background"}`}
                    data-color={color}
                    data-highlighted={i === active}
                    data-active={i === active}
                    className={`qv-table-swatch is-${target}`}
                    onClick={() => {
                      applyBlockColor(editor, roots, target, color);
                      onDone();
                    }}
                  >
                    {target === "text" ? "A" : ""}
                  </button>
                );
              })}
            </div>
          </div>
        );
      })}
    </>
  );
}

function MoveTo({ editor, runtime, rootsIds, onDone, onBack }: { editor: Editor; runtime: EditorRuntime; rootsIds: string[]; onDone(): void; onBack(): void }) {
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<readonly PageHit[]>([]);
  const [confirm, setConfirm] = useState<{ message: string; answer(ok: boolean): void } | null>(null);
  const host = runtime.callbacks();
  useEffect(() => {
    let live = true;
    const search = (host.pages as { search?: Search } | undefined)?.search;
    if (!search) return;
    void Promise.resolve()
      .then(() => search(query))
      .then(
        (r) => live && setHits(r),
        () => live && setHits([]),
      );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query]);

  const choose = async (pageId: string) => {
    const roots = menuRoots(editor, rootsIds);
    const blocks = roots.map((r) => r.node.toJSON());
    const ask = (message: string) => new Promise<boolean>((answer) => setConfirm({ message, answer }));
    try {
      const moved = await host.moveBlocksToPage?.(blocks, pageId, { confirm: ask });
      if (moved === false || editor.isDestroyed) return onDone();
      const fresh = menuRoots(editor, rootsIds);
      if (fresh.length) dispatchOwnStep(editor.view, deleteRoots(editor.view.state.tr, fresh));
    } catch {
      // The blocks stay where they are.
    }
    onDone();
  };

  if (confirm) {
    return (
      <div className="qv-move-confirm" role="alertdialog" aria-label="Move to a page that is not encrypted">
        <p>{confirm.message}</p>
        <div className="qv-move-confirm-actions">
          <button type="button" onClick={() => confirm.answer(false)}>
            Cancel
          </button>
          <button type="button" data-destructive="" onClick={() => confirm.answer(true)}>
            Move anyway
          </button>
        </div>
      </div>
    );
  }
  return (
    <div>
      <input
        autoFocus
        className="qv-table-menu-search"
        aria-label="Search pages"
        placeholder="Move to…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onBack();
          } else if (e.key === "Enter" && hits[0]) {
            e.preventDefault();
            void choose(hits[0].id);
          }
        }}
      />
      <div className="qv-menu-label">Pages</div>
      {hits.length === 0 ? <div className="qv-menu-empty">No pages found</div> : null}
      {hits.map((h) => (
        <div key={h.id} role="menuitem" className="qv-menu-row" onClick={() => void choose(h.id)}>
          <span className="qv-menu-icon">{h.icon && h.icon.length <= 8 ? h.icon : "📄"}</span>
          <span className="qv-menu-text">{h.title || "Untitled"}</span>
        </div>
      ))}
    </div>
  );
}
