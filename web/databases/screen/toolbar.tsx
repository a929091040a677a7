// The database toolbar: filter, sort, group, properties, row search and the
// "New" split button.
import { useRef, useState, type ReactNode } from "react";
import { ChevronDown, ExternalLink, MoreHorizontal, Plus, Search, X } from "lucide-react";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import type { RowTemplate } from "../templates-read";
import { UNTITLED_ROW_TEMPLATE } from "../templates";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { cn } from "@/app/kit/cn";
import type { Property } from "../types";
import type { View } from "../views/record";
import { useDatabase } from "./context";
import { FilterEditor, GroupEditor, PropertiesEditor, SortEditor } from "./view-editors";

const tool = "flex h-7 items-center gap-1 rounded px-2 text-sm text-muted-foreground hover:bg-hover disabled:opacity-50";

export type ToolbarPanel = "filter" | "sort" | "group" | "properties";

export interface ToolbarProps {
  view: View;
  properties: readonly Property[];
  search: string;
  onSearch(text: string): void;
  left: ReactNode;
  panel: ToolbarPanel | null;
  onPanel(panel: ToolbarPanel | null): void;
  /** A new row: from the template given (null for blank), else the default. */
  onNewRow(templateId?: string | null): void;
  onOpenFullPage?: () => void;
  templates: readonly RowTemplate[];
  defaultTemplateId: string | null;
  onEditTemplate?: (templateId: string) => void;
}

function PanelButton({ id, label, highlighted, panel, onPanel, children }: { id: ToolbarPanel; label: string; highlighted: boolean; panel: ToolbarPanel | null; onPanel(p: ToolbarPanel | null): void; children: ReactNode }) {
  return (
    <Popover open={panel === id} onOpenChange={(o) => onPanel(o ? id : null)}>
      <PopoverTrigger asChild>
        <button type="button" className={cn(tool, highlighted && "text-primary-text")} data-db-tool={id}>
          {label}
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-auto min-w-72 max-w-[min(40rem,90vw)]">
        {children}
      </PopoverContent>
    </Popover>
  );
}

export function Toolbar({ view, properties, search, onSearch, left, panel, onPanel, onNewRow, onOpenFullPage, templates, defaultTemplateId, onEditTemplate }: ToolbarProps) {
  const ctx = useDatabase();
  const [searching, setSearching] = useState(search !== "");
  const searchRef = useRef<HTMLInputElement>(null);
  const conditions = (view.filter?.conditions ?? []).filter((c) => properties.some((p) => p.id === c.propId)).length;
  const ro = ctx.readOnly ? { title: ctx.readOnlyHint } : {};
  return (
    <div className="flex items-center gap-2 border-b border-border py-1" data-db-toolbar="">
      <div className="min-w-0 flex-1">{left}</div>
      <div className="flex shrink-0 items-center gap-0.5">
        <PanelButton id="filter" label={conditions ? `Filter ${conditions}` : "Filter"} highlighted={conditions > 0} panel={panel} onPanel={onPanel}>
          <FilterEditor view={view} properties={properties} />
        </PanelButton>
        <PanelButton id="sort" label={view.sorts.length ? `Sort ${view.sorts.length}` : "Sort"} highlighted={view.sorts.length > 0} panel={panel} onPanel={onPanel}>
          <SortEditor view={view} properties={properties} />
        </PanelButton>
        <PanelButton id="group" label="Group" highlighted={!!view.groupBy} panel={panel} onPanel={onPanel}>
          <GroupEditor view={view} properties={properties} />
        </PanelButton>
        <PanelButton id="properties" label="Properties" highlighted={false} panel={panel} onPanel={onPanel}>
          <PropertiesEditor view={view} properties={properties} />
        </PanelButton>
        {searching ? (
          <div className="flex items-center gap-1 rounded border border-input px-1">
            <Search className="size-4 text-muted-foreground" />
            <input
              ref={searchRef}
              autoFocus
              aria-label="Search rows"
              placeholder="Type to search…"
              className="h-6 w-40 bg-transparent text-sm outline-none"
              value={search}
              onChange={(e) => onSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  onSearch("");
                  setSearching(false);
                }
              }}
              onBlur={() => search === "" && setSearching(false)}
            />
            {search ? (
              <button type="button" aria-label="Clear search" className="rounded p-0.5 hover:bg-hover" onMouseDown={(e) => e.preventDefault()} onClick={() => (onSearch(""), searchRef.current?.focus())}>
                <X className="size-3" />
              </button>
            ) : null}
          </div>
        ) : (
          <button type="button" aria-label="Search rows" className={tool} onClick={() => setSearching(true)}>
            <Search className="size-4" />
          </button>
        )}
        {onOpenFullPage ? (
          <button type="button" aria-label="Open as full page" title="Open as full page" className={tool} onClick={onOpenFullPage}>
            <ExternalLink className="size-4" />
          </button>
        ) : null}
        <NewButton onNewRow={onNewRow} disabled={ctx.readOnly} templates={templates} defaultTemplateId={defaultTemplateId} {...(onEditTemplate ? { onEditTemplate } : {})} {...ro} />
      </div>
    </div>
  );
}

function NewButton({
  onNewRow,
  disabled,
  title,
  templates,
  defaultTemplateId,
  onEditTemplate,
}: {
  onNewRow(templateId?: string | null): void;
  disabled: boolean;
  title?: string;
  templates: readonly RowTemplate[];
  defaultTemplateId: string | null;
  onEditTemplate?: (templateId: string) => void;
}) {
  const { actions } = useDatabase();
  const [open, setOpen] = useState(false);
  const [actionsFor, setActionsFor] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<RowTemplate | null>(null);
  const main = "flex h-7 items-center bg-primary px-2.5 text-sm font-medium text-primary-foreground hover:brightness-105 disabled:opacity-50";
  const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover";
  // A chosen template makes a row whose title editor takes the focus; the trigger must not take it back.
  const madeRow = useRef(false);
  const close = () => (setOpen(false), setActionsFor(null));
  const newRowFrom = (templateId: string | null) => {
    madeRow.current = true;
    close();
    onNewRow(templateId);
  };
  return (
    <div className="ml-1 flex overflow-hidden rounded-md" title={title}>
      <button type="button" aria-label="New row" className={main} disabled={disabled} onClick={() => onNewRow()}>
        New
      </button>
      <Popover open={open} onOpenChange={(o) => (setOpen(o), setActionsFor(null))}>
        <PopoverTrigger asChild>
          <button type="button" aria-label="Row templates" className={cn(main, "border-l border-primary-foreground/30 px-1")} disabled={disabled}>
            <ChevronDown className="size-4" />
          </button>
        </PopoverTrigger>
        <PopoverContent
          align="end"
          className="w-64 p-1"
          data-db-templates-menu=""
          onCloseAutoFocus={(e) => {
            if (madeRow.current) e.preventDefault();
            madeRow.current = false;
          }}
        >
          <div className="px-2 py-1 text-xs text-muted-foreground">Row templates</div>
          {templates.map((t) => {
            const name = t.name || UNTITLED_ROW_TEMPLATE;
            return (
              <div key={t.id}>
                <div className="flex items-center">
                  <button type="button" className={item} onClick={() => newRowFrom(t.id)}>
                    {t.icon ? <span aria-hidden>{t.icon.startsWith("lucide:") || t.icon.startsWith("blob:") ? "" : t.icon}</span> : null}
                    <span className="flex-1 truncate">{name}</span>
                    {t.id === defaultTemplateId ? <span className="rounded bg-muted px-1 text-xs text-muted-foreground">Default</span> : null}
                  </button>
                  <button type="button" aria-label={`Actions for ${name}`} aria-expanded={actionsFor === t.id} className="rounded p-1 hover:bg-hover" onClick={() => setActionsFor((x) => (x === t.id ? null : t.id))}>
                    <MoreHorizontal className="size-4" />
                  </button>
                </div>
                {actionsFor === t.id ? (
                  <div className="ml-3 border-l border-border pl-1">
                    {onEditTemplate ? (
                      <button type="button" className={item} onClick={() => (close(), onEditTemplate(t.id))}>
                        Edit
                      </button>
                    ) : null}
                    <button type="button" className={item} onClick={() => (actions.setDefaultTemplate(t.id === defaultTemplateId ? null : t.id), setActionsFor(null))}>
                      {t.id === defaultTemplateId ? "Unset default" : "Set as default"}
                    </button>
                    <button type="button" className={item} onClick={() => (close(), void actions.duplicateTemplate(t.id))}>
                      Duplicate
                    </button>
                    <button type="button" className={item + " text-destructive"} onClick={() => (close(), setDeleting(t))}>
                      Delete
                    </button>
                  </div>
                ) : null}
              </div>
            );
          })}
          <button type="button" className={item} onClick={() => newRowFrom(null)}>
            Blank page
          </button>
          <button
            type="button"
            className={item}
            onClick={() => {
              close();
              const id = actions.addTemplate();
              if (id) onEditTemplate?.(id);
            }}
          >
            <Plus className="size-4" /> New template
          </button>
        </PopoverContent>
      </Popover>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={`Delete “${deleting?.name || UNTITLED_ROW_TEMPLATE}”?`}
        description="This removes the template permanently. Rows already created from it won't be affected."
        confirmLabel="Delete template"
        onConfirm={async () => {
          if (deleting) await actions.deleteTemplate(deleting.id);
          setDeleting(null);
        }}
      />
    </div>
  );
}
