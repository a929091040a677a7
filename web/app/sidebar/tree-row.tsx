// One row of the sidebar tree: icon or expand chevron, title, lock, and the
// hover buttons; renaming happens in place. The list around the rows holds
// their context menu (`NodeContextMenuArea`).
import { useRef, useState, type CSSProperties, type HTMLAttributes } from "react";
import { ChevronDown, ChevronRight, Lock, MoreHorizontal, Plus } from "lucide-react";
import type * as Y from "yjs";
import { nodeTitle, type IndexNode } from "@/content/index-doc";
import { cn } from "@/app/kit/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import type { TreeActions } from "@/app/tree/types";
import { parseIconValue } from "@/app/kit/icon-value";
import { NodeIcon } from "./node-icon";
import { KindGlyph } from "./kind-glyph";
import { NodeDropdownEntries } from "./node-menu";
import { useRenameFocus } from "./use-rename-focus";
import { ROW_HEIGHT } from "./drop-target";

export const rowIndent = (depth: number): number => 8 + 20 * depth;

export interface TreeRowProps {
  node: IndexNode;
  depth: number;
  hasChildren: boolean;
  expanded: boolean;
  current: boolean;
  marked: boolean;
  /** In the tab order (one row at a time). */
  tabbable: boolean;
  renaming: boolean;
  compact: boolean;
  highlighted?: boolean;
  actions: TreeActions;
  userDoc: Y.Doc;
  style?: CSSProperties;
  dragProps?: HTMLAttributes<HTMLDivElement>;
  rowRef?: (el: HTMLDivElement | null) => void;
  onToggle(): void;
  onFocusRow(): void;
  onStartRename(): void;
  /** The rename ended; `refocus` after Enter or Escape. */
  onRenameEnd(refocus: boolean): void;
}

export function RenameField({ node, onDone, actions }: { node: IndexNode; onDone(refocus: boolean): void; actions: TreeActions }) {
  const ref = useRef<HTMLInputElement | null>(null);
  const [value, setValue] = useState(node.title);
  const finished = useRef(false);
  const guarding = useRenameFocus(ref, true, () => finish(true, false));
  const finish = (commit: boolean, refocus: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (commit && value.trim() !== node.title) actions.rename(node.id, value);
    onDone(refocus);
  };
  return (
    <input
      ref={ref}
      aria-label="Rename"
      placeholder="Untitled"
      value={value}
      className="h-6 min-w-0 flex-1 rounded-sm border border-ring bg-background px-1 text-sm outline-none"
      onChange={(e) => setValue(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(true, true);
        else if (e.key === "Escape") finish(false, true);
      }}
      onBlur={() => {
        // While the focus is guarded the field takes it back.
        if (!guarding.current) finish(true, false);
      }}
    />
  );
}

/**
 * A row's "…" button. The menu itself is built the first time it is asked
 * for (a press of the button, Enter or Space), so that drawing many rows does
 * not build a menu for each.
 */
function RowMenu(props: { node: IndexNode; title: string; actions: TreeActions; open: boolean; onOpenChange(open: boolean): void; onRename(): void }) {
  const [built, setBuilt] = useState(false);
  const build = () => {
    setBuilt(true);
    props.onOpenChange(true);
  };
  const button = (
    <button
      type="button"
      tabIndex={-1}
      aria-label={`More actions for ${props.title}`}
      className="inline-flex size-5 items-center justify-center rounded-sm hover:bg-active"
      onPointerDown={(e) => {
        e.stopPropagation();
        if (!built && e.button === 0 && !e.ctrlKey) {
          e.preventDefault();
          build();
        }
      }}
      onClick={(e) => e.stopPropagation()}
      // Enter and Space open the menu, not the row.
      onKeyDown={(e) => {
        e.stopPropagation();
        if (!built && (e.key === "Enter" || e.key === " ")) {
          e.preventDefault();
          build();
        }
      }}
    >
      <MoreHorizontal className="size-3.5" />
    </button>
  );
  if (!built) return button;
  return (
    <DropdownMenu open={props.open} onOpenChange={props.onOpenChange}>
      <DropdownMenuTrigger asChild>{button}</DropdownMenuTrigger>
      <DropdownMenuContent align="start" onClick={(e) => e.stopPropagation()}>
        <NodeDropdownEntries node={props.node} actions={props.actions} surface="sidebar" onRename={props.onRename} />
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function TreeRow(props: TreeRowProps) {
  const { node, depth, hasChildren, expanded, actions, compact } = props;
  const title = nodeTitle(node);
  const untitled = !node.title && !node.journalDate;
  const [menuOpen, setMenuOpen] = useState(false);
  // The hover controls (chevron, "…", "+") are built when the pointer or the
  // focus first reaches the row: a long tree draws only icons and titles.
  const [armed, setArmed] = useState(false);
  const arm = () => {
    if (!armed) setArmed(true);
  };
  return (
    <div
      ref={props.rowRef}
      role="treeitem"
      aria-level={depth + 1}
      aria-expanded={hasChildren ? expanded : undefined}
      aria-current={props.current ? "page" : undefined}
      aria-label={title}
      data-row-id={node.id}
      data-marked={props.marked || undefined}
      tabIndex={props.tabbable ? 0 : -1}
      title={compact ? title : undefined}
      className={cn(
        "group/row flex cursor-pointer select-none items-center gap-1.5 rounded-md pr-1 text-sm outline-none",
        "hover:bg-hover focus-visible:ring-2 focus-visible:ring-ring aria-[current=page]:bg-active",
        props.marked && !props.current && "font-medium",
        props.highlighted && "bg-primary/15 ring-1 ring-primary",
      )}
      style={{ height: ROW_HEIGHT, paddingLeft: compact ? 16 : rowIndent(depth), ...props.style }}
      {...props.dragProps}
      onFocus={() => {
        arm();
        props.onFocusRow();
      }}
      onMouseEnter={arm}
      onClick={() => actions.openNode(node.id)}
      onDoubleClick={props.onStartRename}
    >
      {/* The icon and the chevron share one grid cell (no positioned boxes). */}
      <span className="grid size-4 shrink-0 place-items-center *:[grid-area:1/1]">
        {parseIconValue(node.icon).kind === "none" ? (
          <KindGlyph node={node} className={cn(hasChildren && !compact && "group-hover/row:invisible")} />
        ) : (
          <span className={cn("inline-flex", hasChildren && !compact && "group-hover/row:invisible")}>
            <NodeIcon node={node} size={16} />
          </span>
        )}
        {hasChildren && !compact && armed ? (
          <button
            type="button"
            tabIndex={-1}
            aria-label={expanded ? "Collapse" : "Expand"}
            className="invisible inline-flex size-4 items-center justify-center rounded-sm hover:bg-active group-hover/row:visible"
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              props.onToggle();
            }}
          >
            {expanded ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
          </button>
        ) : null}
      </span>
      {compact ? null : props.renaming ? (
        <RenameField node={node} actions={actions} onDone={props.onRenameEnd} />
      ) : (
        <>
          <span data-sidebar-label className={cn("min-w-0 flex-1 truncate [opacity:var(--sidebar-label-opacity,1)]", untitled && "text-muted-foreground")}>{title}</span>
          {node.encrypted ? (
            <span title="End-to-end encrypted. The title and icon aren't." className="shrink-0" data-testid="encrypted-badge">
              <Lock aria-label="End-to-end encrypted" className="size-3 text-muted-foreground" />
            </span>
          ) : null}
          {props.marked && !props.current ? <span aria-hidden className="size-1.5 shrink-0 rounded-full bg-primary" /> : null}
          {/* While its menu is open the button stays laid out, so the menu keeps its anchor. */}
          {armed ? (
            <span className={cn("shrink-0 items-center group-focus-within/row:flex group-hover/row:flex", menuOpen ? "flex" : "hidden")}>
              <RowMenu node={node} title={title} actions={actions} open={menuOpen} onOpenChange={setMenuOpen} onRename={props.onStartRename} />
              {node.kind !== "database" ? (
                <button
                  type="button"
                  tabIndex={-1}
                  aria-label={node.kind === "folder" ? `New page in ${title}` : `New page inside ${title}`}
                  className="inline-flex size-5 items-center justify-center rounded-sm hover:bg-active"
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.newPage(node.id);
                  }}
                >
                  <Plus className="size-3.5" />
                </button>
              ) : null}
            </span>
          ) : null}
        </>
      )}
    </div>
  );
}
