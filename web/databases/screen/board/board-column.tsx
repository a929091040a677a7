// One board column: its header (drag handle, label, count, menu, new card),
// its cards (the first 50, more on request; placeholders while the column is
// out of sight) and the card itself.
import { useEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS as DndCSS } from "@dnd-kit/utilities";
import { GripVertical, MoreHorizontal, Plus } from "lucide-react";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { cn } from "@/app/kit/cn";
import { getNode } from "@/content/index-doc";
import { readCell } from "../../cells";
import type { DatabaseSnapshot } from "../../snapshot";
import { COLORS, type Property, type SnapshotRow } from "../../types";
import { NONE_GROUP, type Group } from "../../views/group";
import type { View } from "../../views/record";
import { useDatabase } from "../context";
import { groupCells } from "../group-cells";
import { Tag, tagStyle } from "../tag";
import { CellDisplay } from "../table/cell";
import type { DragData } from "./collision";

export const PAGE_SIZE = 50;
/** The height a card not drawn keeps while its column is out of sight. */
export const CARD_PLACEHOLDER = 84;
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export interface BoardColumnProps {
  group: Group;
  /** The cards as drawn (with a dragged card shown here). */
  ids: readonly string[];
  position: number;
  property: Property;
  view: View;
  snapshot: DatabaseSnapshot;
  shown: readonly Property[];
  onNewRow(cells?: Record<string, unknown>): void;
  editingTitle: string | null;
  onEditTitle(id: string | null): void;
  limit: number;
  onMore(): void;
  scrollRoot: RefObject<HTMLDivElement | null>;
  highlighted: boolean;
}

/** Whether an element is within the margins of its scrolling board; the first four columns start in sight. */
function useInSight(el: RefObject<HTMLElement | null>, root: RefObject<HTMLElement | null>, initially: boolean): boolean {
  const [inSight, setInSight] = useState(initially);
  useEffect(() => {
    const node = el.current;
    if (!node || typeof IntersectionObserver !== "function") {
      setInSight(true);
      return;
    }
    const io = new IntersectionObserver((entries) => setInSight(entries.some((e) => e.isIntersecting)), {
      root: root.current,
      rootMargin: "10000px 600px",
    });
    io.observe(node);
    return () => io.disconnect();
  }, [el, root]);
  return inSight;
}

export function BoardColumn({ group: g, ids, position, property, view, snapshot, shown, onNewRow, editingTitle, onEditTitle, limit, onMore, scrollRoot, highlighted }: BoardColumnProps) {
  const ctx = useDatabase();
  const data: DragData = { kind: "column", groupKey: g.key };
  const sortable = useSortable({ id: `col:${g.key}`, data, disabled: ctx.readOnly });
  const boxRef = useRef<HTMLDivElement | null>(null);
  const inSight = useInSight(boxRef, scrollRoot, position < 4);
  const drawn = ids.slice(0, limit);
  const newCard = () => onNewRow(groupCells(snapshot.properties, view, g, ctx.userId));
  const style: CSSProperties = { transform: DndCSS.Translate.toString(sortable.transform), transition: sortable.transition ?? undefined };
  return (
    <div
      ref={(el) => {
        boxRef.current = el;
        sortable.setNodeRef(el);
      }}
      style={style}
      className={cn("flex w-64 shrink-0 flex-col self-start rounded-lg bg-muted/50 p-2", highlighted && "ring-2 ring-ring/40", sortable.isDragging && "opacity-40")}
      data-db-column-key={g.key}
      aria-label={g.label}
    >
      <div className="group/colhead mb-2 flex items-center gap-1 text-sm">
        {ctx.readOnly ? null : (
          <button
            type="button"
            aria-label={`Drag the ${g.label} column`}
            className="cursor-grab rounded text-muted-foreground opacity-0 hover:bg-hover focus-visible:opacity-100 group-hover/colhead:opacity-100"
            {...sortable.attributes}
            {...sortable.listeners}
          >
            <GripVertical className="size-4" />
          </button>
        )}
        {g.color && g.key !== NONE_GROUP ? <Tag name={g.label} color={g.color} /> : <span className="truncate font-medium">{g.label}</span>}
        <span className="text-muted-foreground">{g.rowIds.length}</span>
        <span className="flex-1" />
        <ColumnMenu group={g} property={property} view={view} />
        {ctx.readOnly ? null : (
          <button type="button" aria-label={`New card in ${g.label}`} className="rounded p-0.5 text-muted-foreground hover:bg-hover" onClick={newCard}>
            <Plus className="size-4" />
          </button>
        )}
      </div>
      <SortableContext items={drawn as string[]} strategy={verticalListSortingStrategy}>
        <div className="flex min-h-8 flex-col gap-2">
          {inSight ? (
            drawn.map((id) => {
              const row = snapshot.rows.get(id);
              return row ? <Card key={id} row={row} groupKey={g.key} shown={shown} editing={editingTitle === id} onEditTitle={onEditTitle} /> : null;
            })
          ) : (
            <div aria-hidden style={{ height: drawn.length * CARD_PLACEHOLDER }} />
          )}
        </div>
      </SortableContext>
      {ids.length > limit ? (
        <button type="button" className="mt-2 rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={onMore}>
          Load more ({ids.length - limit} more)
        </button>
      ) : null}
      {ctx.readOnly ? null : (
        <button type="button" aria-label={`New card at the bottom of ${g.label}`} className="mt-2 flex items-center gap-1 rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={newCard}>
          <Plus className="size-4" /> New
        </button>
      )}
    </div>
  );
}

/** The column's menu: its option's name and colour (for option groups and writers) and "Hide group". */
function ColumnMenu({ group: g, property: p, view }: { group: Group; property: Property; view: View }) {
  const { actions, readOnly } = useDatabase();
  const [open, setOpen] = useState(false);
  const option = (p.type === "select" || p.type === "status") && g.key !== NONE_GROUP ? p.options.find((o) => o.id === g.key) : undefined;
  const editable = option && !readOnly;
  const rename = (text: string) => {
    if (option && text.trim() && text !== option.name) actions.renameOption(p.id, option.id, text.trim());
  };
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" aria-label={`Menu of the ${g.label} column`} className="rounded p-0.5 text-muted-foreground hover:bg-hover">
          <MoreHorizontal className="size-4" />
        </button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-60 p-2">
        {editable ? (
          <>
            <input
              aria-label="Group name"
              defaultValue={option.name}
              className="mb-2 w-full rounded border border-border bg-transparent px-2 py-1 text-sm"
              onBlur={(e) => rename(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  rename((e.target as HTMLInputElement).value);
                  setOpen(false);
                }
              }}
            />
            <div className="mb-1 text-xs text-muted-foreground">Group color</div>
            <div className="mb-2 grid grid-cols-5 gap-1" role="group" aria-label="Group color">
              {COLORS.map((c) => (
                <button
                  key={c}
                  type="button"
                  aria-label={capital(c)}
                  aria-pressed={option.color === c}
                  title={capital(c)}
                  className={cn("h-6 rounded border border-border", option.color === c && "ring-2 ring-ring")}
                  style={tagStyle(c)}
                  onClick={() => actions.recolorOption(p.id, option.id, c)}
                />
              ))}
            </div>
          </>
        ) : null}
        <button
          type="button"
          className="w-full rounded px-2 py-1 text-left text-sm hover:bg-hover"
          onClick={() => {
            setOpen(false);
            if (view.groupBy) actions.setGroupBy(view.id, { ...view.groupBy, hidden: [...(view.groupBy.hidden ?? []), g.key] });
          }}
        >
          Hide group
        </button>
      </PopoverContent>
    </Popover>
  );
}

/** What a card shows: icon, title, and the view's visible values that are set. */
export function CardBody({ row, shown, title }: { row: SnapshotRow; shown: readonly Property[]; title?: React.ReactNode }) {
  const ctx = useDatabase();
  const node = getNode(ctx.index, row.id);
  return (
    <>
      <div className="flex items-center gap-1.5 font-medium">
        {node?.icon ? <IconGlyph value={node.icon} size={16} /> : null}
        {title ?? <span className="min-w-0 flex-1 break-words">{node?.title || "Untitled"}</span>}
      </div>
      {shown.map((p) => {
        const v = readCell(p, row);
        if (p.type !== "checkbox" && (v === null || (Array.isArray(v) && v.length === 0))) return null;
        return (
          <div key={p.id} className="mt-1 break-words text-muted-foreground" onClick={(e) => p.type === "checkbox" && e.stopPropagation()}>
            <CellDisplay property={p} row={row} title="" wrap />
          </div>
        );
      })}
    </>
  );
}

function Card({ row, groupKey, shown, editing, onEditTitle }: { row: SnapshotRow; groupKey: string; shown: readonly Property[]; editing: boolean; onEditTitle(id: string | null): void }) {
  const ctx = useDatabase();
  const rowId = row.id;
  const data: DragData = { kind: "card", groupKey };
  const sortable = useSortable({ id: rowId, data, disabled: ctx.readOnly });
  const title = getNode(ctx.index, rowId)?.title ?? "";
  const style: CSSProperties = { transform: DndCSS.Translate.toString(sortable.transform), transition: sortable.transition ?? undefined };
  return (
    <div
      ref={sortable.setNodeRef}
      style={style}
      data-db-card={rowId}
      className={cn("group/card relative cursor-pointer rounded-md border border-border bg-background p-2 text-sm shadow-sm hover:bg-hover", sortable.isDragging && "opacity-40")}
      {...sortable.attributes}
      {...sortable.listeners}
      onClick={(e) => {
        if ((e.target as HTMLElement).closest("input,a,button")) return;
        ctx.openRow(rowId);
      }}
      onKeyDown={(e) => {
        sortable.listeners?.onKeyDown?.(e);
        if (e.defaultPrevented) return;
        if (e.key === "Enter" && e.target === e.currentTarget) ctx.openRow(rowId);
      }}
    >
      <CardBody row={row} shown={shown} title={editing ? <CardTitleField rowId={rowId} title={title} onDone={() => onEditTitle(null)} /> : undefined} />
      {ctx.readOnly ? null : (
        <button
          type="button"
          aria-label="Drag card"
          tabIndex={-1}
          className="absolute right-1 top-1.5 cursor-grab rounded text-muted-foreground opacity-0 group-hover/card:opacity-100 max-md:opacity-100"
        >
          <GripVertical className="size-4" />
        </button>
      )}
    </div>
  );
}

/** The title field of a card made from the board: Enter or leaving writes the trimmed title, Escape abandons. */
function CardTitleField({ rowId, title, onDone }: { rowId: string; title: string; onDone(): void }) {
  const ctx = useDatabase();
  const [text, setText] = useState(title);
  const ref = useRef<HTMLInputElement>(null);
  const abandoned = useRef(false);
  useEffect(() => ref.current?.focus(), []);
  return (
    <input
      ref={ref}
      aria-label="Card title"
      placeholder="Untitled"
      className="min-w-0 flex-1 bg-transparent font-medium outline-none"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape") abandoned.current = true;
        if (e.key === "Enter" || e.key === "Escape") (e.target as HTMLInputElement).blur();
      }}
      onBlur={() => {
        const titleProp = ctx.facade.snapshot().properties.find((p) => p.type === "title");
        const next = text.trim();
        if (!abandoned.current && titleProp && next !== title) ctx.actions.setCell(rowId, titleProp.id, next);
        onDone();
      }}
    />
  );
}
