// The view tabs above a database's body, each view's menu, and "Add a view".
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { cn } from "@/app/kit/cn";
import type { View, ViewType } from "../views/record";
import { useDatabase } from "./context";
import { ViewTypeIcon } from "./type-icon";

const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover disabled:opacity-50";

export interface ViewTabsProps {
  views: readonly View[];
  activeId: string;
  onSelect(id: string): void;
}

export function ViewTabs({ views, activeId, onSelect }: ViewTabsProps) {
  const { actions, readOnly } = useDatabase();
  const [menuOpen, setMenuOpen] = useState(false);
  const [renaming, setRenaming] = useState<View | null>(null);
  const [deleting, setDeleting] = useState<View | null>(null);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");

  const add = (type: ViewType) => {
    setAdding(false);
    const id = actions.addView({ name: type === "kanban" ? "Board" : "Table", type, after: activeId });
    if (id) onSelect(id);
  };

  return (
    <div className="flex min-w-0 items-center gap-0.5 overflow-x-auto" role="tablist" aria-label="Views">
      {views.map((v) => {
        const isActive = v.id === activeId;
        const tab = (
          <button
            type="button"
            role="tab"
            aria-selected={isActive}
            title={isActive && !readOnly ? "Click for view options" : undefined}
            data-db-view-tab={v.name}
            className={cn("flex shrink-0 items-center gap-1.5 rounded px-2 py-1 text-sm hover:bg-hover", isActive ? "font-medium text-foreground" : "text-muted-foreground")}
            onClick={() => {
              if (!isActive) onSelect(v.id);
            }}
            onContextMenu={(e) => {
              if (readOnly) return;
              e.preventDefault();
              if (!isActive) onSelect(v.id);
              setMenuOpen(true);
            }}
          >
            <ViewTypeIcon type={v.type} />
            {v.name || "View"}
          </button>
        );
        if (!isActive || readOnly) return <span key={v.id}>{tab}</span>;
        return (
          <Popover key={v.id} open={menuOpen} onOpenChange={setMenuOpen}>
            <PopoverTrigger asChild>{tab}</PopoverTrigger>
            <PopoverContent align="start" className="w-52 p-1" aria-label={`${v.name} view options`}>
              <button type="button" className={item} onClick={() => (setMenuOpen(false), setName(v.name), setRenaming(v))}>
                Rename
              </button>
              <div className="px-2 pt-1 text-xs text-muted-foreground">Layout</div>
              {(["table", "kanban"] as const).map((t) => (
                <button key={t} type="button" role="menuitemradio" aria-checked={v.type === t} className={item} onClick={() => (actions.setViewType(v.id, t), setMenuOpen(false))}>
                  <ViewTypeIcon type={t} /> {t === "kanban" ? "Board" : "Table"}
                </button>
              ))}
              {v.type === "table" ? (
                <button type="button" role="menuitemcheckbox" aria-checked={!!v.wrap} className={item} onClick={() => actions.setWrap(v.id, !v.wrap)}>
                  Wrap cells
                </button>
              ) : null}
              <button
                type="button"
                className={item}
                onClick={() => {
                  setMenuOpen(false);
                  const id = actions.duplicateView(v.id);
                  if (id) onSelect(id);
                }}
              >
                Duplicate
              </button>
              <button type="button" className={item + " text-destructive"} disabled={views.length <= 1} onClick={() => (setMenuOpen(false), setDeleting(v))}>
                Delete view
              </button>
            </PopoverContent>
          </Popover>
        );
      })}
      {readOnly ? null : (
        <Popover open={adding} onOpenChange={setAdding}>
          <PopoverTrigger asChild>
            <button type="button" aria-label="Add a view" className="flex shrink-0 items-center rounded p-1 text-muted-foreground hover:bg-hover">
              <Plus className="size-4" />
            </button>
          </PopoverTrigger>
          <PopoverContent align="start" className="w-40 p-1">
            <button type="button" className={item} onClick={() => add("table")}>
              <ViewTypeIcon type="table" /> Table
            </button>
            <button type="button" className={item} onClick={() => add("kanban")}>
              <ViewTypeIcon type="kanban" /> Board
            </button>
          </PopoverContent>
        </Popover>
      )}
      <Dialog open={renaming !== null} onOpenChange={(o) => !o && setRenaming(null)}>
        <DialogContent className="max-w-sm">
          <DialogHeader>
            <DialogTitle>Rename view</DialogTitle>
            <DialogDescription>Views are listed as tabs above the table.</DialogDescription>
          </DialogHeader>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              if (!renaming || !name.trim()) return;
              actions.renameView(renaming.id, name);
              setRenaming(null);
            }}
          >
            <Input aria-label="Name" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
            <DialogFooter className="mt-4">
              <Button type="button" variant="secondary" onClick={() => setRenaming(null)}>
                Cancel
              </Button>
              <Button type="submit" disabled={!name.trim()}>
                Save
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={`Delete the “${deleting?.name ?? ""}” view?`}
        description="The rows stay in the database; only this view's layout, filter and sorts are removed."
        confirmLabel="Delete view"
        onConfirm={() => {
          if (!deleting) return;
          const gone = deleting.id;
          if (actions.deleteView(gone) && gone === activeId) {
            const rest = views.filter((v) => v.id !== gone);
            if (rest[0]) onSelect(rest[0].id);
          }
          setDeleting(null);
        }}
      />
    </div>
  );
}
