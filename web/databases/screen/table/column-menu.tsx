// The header of a table column and its menu: name, type, number format,
// prefix, options, sorting, hiding, inserting and deleting.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowDown, ArrowUp, Plus } from "lucide-react";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { COLORS, MENU_TYPES, STATUS_GROUPS, STATUS_GROUP_LABELS, TYPE_LABELS, NUMBER_FORMATS, type Property, type PropertyType } from "../../types";
import type { View } from "../../views/record";
import { useDatabase } from "../context";
import { typeChangeLoses } from "../type-change";
import { PropertyTypeIcon } from "../type-icon";

const FORMAT_LABELS = { plain: "Number", commas: "Number with commas", percent: "Percent", currency: "Currency" } as const;
const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover focus-visible:bg-hover outline-none disabled:opacity-50";
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** Why Unique ID cannot be chosen, or null. */
export function uniqueIdBlock(props: readonly Property[], exceptId?: string): string | null {
  return props.some((p) => p.type === "unique_id" && p.id !== exceptId) ? "This database already has a Unique ID" : null;
}

export function TypeList({ props, current, onPick, exceptId }: { props: readonly Property[]; current?: PropertyType; onPick(t: PropertyType): void; exceptId?: string }) {
  const block = uniqueIdBlock(props, exceptId);
  return (
    <div role="menu" aria-label="Property type">
      {MENU_TYPES.map((t) => (
        <div key={t}>
          <button type="button" role="menuitemradio" aria-checked={current === t} className={item} disabled={t === "unique_id" && !!block && current !== t} onClick={() => onPick(t)}>
            <PropertyTypeIcon type={t} />
            {TYPE_LABELS[t]}
          </button>
          {t === "unique_id" && block && current !== t ? <p className="px-2 pb-1 text-xs text-muted-foreground">{block}</p> : null}
        </div>
      ))}
    </div>
  );
}

export interface ColumnMenuProps {
  property: Property;
  properties: readonly Property[];
  view: View;
  open: boolean;
  onOpenChange(open: boolean): void;
  /** Focus the name field when the menu opens. */
  focusName?: boolean;
  onFilter(propId: string): void;
  onInserted(propId: string): void;
  children: ReactNode;
}

export function ColumnMenu({ property: p, properties, view, open, onOpenChange, focusName, onFilter, onInserted, children }: ColumnMenuProps) {
  const ctx = useDatabase();
  const { actions } = ctx;
  const [name, setName] = useState(p.name);
  const [confirm, setConfirm] = useState<null | { kind: "type"; to: PropertyType } | { kind: "delete" }>(null);
  const [showTypes, setShowTypes] = useState(false);
  const [newOption, setNewOption] = useState("");
  const [prefix, setPrefix] = useState(p.prefix ?? "");
  const nameRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) {
      setName(p.name);
      setPrefix(p.prefix ?? "");
      setShowTypes(false);
    }
  }, [open, p.name, p.prefix]);
  const title = p.type === "title";
  const close = () => onOpenChange(false);
  const writeName = () => {
    if (name !== p.name) actions.renameProperty(p.id, name);
  };
  const changeType = (to: PropertyType) => {
    if (to === p.type) return;
    if (typeChangeLoses(ctx.db, p.id, to, { locale: ctx.locale, timeZone: ctx.timeZone })) setConfirm({ kind: "type", to });
    else actions.changePropertyType(p.id, to, { viewId: view.id });
    setShowTypes(false);
  };
  const insert = (side: "left" | "right") => {
    const id = actions.insertProperty({ type: "text", name: "Property", viewId: view.id, ...(side === "right" ? { afterPropId: p.id } : { beforePropId: p.id }) });
    close();
    if (id) onInserted(id);
  };
  const sorted = view.sorts.find((s) => s.propId === p.id)?.dir;

  return (
    <>
      <Popover open={open} onOpenChange={(o) => { if (!o) writeName(); onOpenChange(o); }}>
        <PopoverTrigger asChild>{children}</PopoverTrigger>
        <PopoverContent
          align="start"
          className="w-64 p-1"
          onOpenAutoFocus={(e) => {
            if (focusName) {
              e.preventDefault();
              nameRef.current?.focus();
              nameRef.current?.select();
            }
          }}
          data-db-column-menu={p.id}
        >
          <input
            ref={nameRef}
            className="mb-1 w-full rounded border border-input bg-transparent px-2 py-1 text-sm outline-none"
            aria-label="Property name"
            value={name}
            disabled={ctx.readOnly}
            onChange={(e) => setName(e.target.value)}
            onBlur={writeName}
            onKeyDown={(e) => {
              if (e.key === "Enter") writeName();
              if (e.key === "Escape") setName(p.name);
            }}
          />
          {title ? (
            <p className="px-2 py-1 text-xs text-muted-foreground">The title is every row's name. It cannot be deleted or change type.</p>
          ) : (
            <>
              <button type="button" className={item} disabled={ctx.readOnly} aria-expanded={showTypes} onClick={() => setShowTypes((s) => !s)}>
                <PropertyTypeIcon type={p.type} />
                Type: {TYPE_LABELS[p.type]}
              </button>
              {showTypes ? (
                <div className="ml-2 border-l border-border pl-1">
                  <TypeList props={properties} current={p.type} exceptId={p.id} onPick={changeType} />
                </div>
              ) : null}
            </>
          )}
          {p.type === "number" ? (
            <div className="px-2 py-1">
              <select
                aria-label="Number format"
                className="w-full rounded border border-input bg-transparent px-1 py-0.5 text-sm"
                value={p.number?.format ?? "plain"}
                disabled={ctx.readOnly}
                onChange={(e) => {
                  const f = e.target.value as (typeof NUMBER_FORMATS)[number];
                  actions.setNumberFormat(p.id, f, f === "currency" ? (p.number?.currency ?? "USD") : undefined);
                }}
              >
                {NUMBER_FORMATS.map((f) => (
                  <option key={f} value={f}>
                    {FORMAT_LABELS[f]}
                  </option>
                ))}
              </select>
              {p.number?.format === "currency" ? (
                <input
                  aria-label="Currency code"
                  placeholder="USD"
                  maxLength={3}
                  defaultValue={p.number.currency ?? "USD"}
                  className="mt-1 w-full rounded border border-input bg-transparent px-2 py-0.5 text-sm"
                  onChange={(e) => {
                    const code = e.target.value.trim();
                    if (/^[A-Za-z]{3}$/.test(code)) actions.setNumberFormat(p.id, "currency", code.toUpperCase());
                  }}
                />
              ) : null}
            </div>
          ) : null}
          {p.type === "unique_id" ? (
            <input
              aria-label="Prefix"
              placeholder="Prefix (for example NV)"
              maxLength={10}
              value={prefix}
              className="my-1 w-full rounded border border-input bg-transparent px-2 py-1 text-sm"
              onChange={(e) => setPrefix(e.target.value.toUpperCase())}
              onBlur={() => {
                if (prefix !== (p.prefix ?? "") && !actions.setPropertyPrefix(p.id, prefix)) setPrefix(p.prefix ?? "");
              }}
              onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
            />
          ) : null}
          {p.type === "select" || p.type === "multi_select" || p.type === "status" ? (
            <div className="border-t border-border py-1" aria-label="Options">
              <div className="px-2 text-xs text-muted-foreground">Options</div>
              {p.options.map((o, i) => (
                <div key={o.id} className="flex items-center gap-1 px-1 py-0.5">
                  <select
                    aria-label={`Color of ${o.name}`}
                    className="w-6 rounded text-xs"
                    value={o.color}
                    style={{ background: `var(--block-${o.color === "default" ? "gray" : o.color}-bg)` }}
                    onChange={(e) => actions.recolorOption(p.id, o.id, e.target.value)}
                  >
                    {COLORS.map((c) => (
                      <option key={c} value={c}>
                        {capital(c)}
                      </option>
                    ))}
                  </select>
                  <input
                    aria-label={`Option name ${o.name}`}
                    defaultValue={o.name}
                    className="min-w-0 flex-1 rounded bg-transparent px-1 text-sm"
                    onBlur={(e) => e.target.value.trim() && e.target.value !== o.name && actions.renameOption(p.id, o.id, e.target.value)}
                  />
                  {p.type === "status" ? (
                    <select aria-label={`Group of ${o.name}`} className="rounded bg-transparent text-xs" value={o.group ?? "todo"} onChange={(e) => actions.setOptionGroup(p.id, o.id, e.target.value)}>
                      {STATUS_GROUPS.map((g) => (
                        <option key={g} value={g}>
                          {STATUS_GROUP_LABELS[g]}
                        </option>
                      ))}
                    </select>
                  ) : null}
                  <button type="button" aria-label={`Move ${o.name} up`} disabled={i === 0} className="rounded p-0.5 hover:bg-hover disabled:opacity-30" onClick={() => actions.reorderOption(p.id, o.id, { before: p.options[i - 1].id })}>
                    <ArrowUp className="size-3" />
                  </button>
                  <button type="button" aria-label={`Move ${o.name} down`} disabled={i === p.options.length - 1} className="rounded p-0.5 hover:bg-hover disabled:opacity-30" onClick={() => actions.reorderOption(p.id, o.id, { after: p.options[i + 1].id })}>
                    <ArrowDown className="size-3" />
                  </button>
                  <button type="button" aria-label={`Delete option ${o.name}`} className="rounded px-1 text-xs hover:bg-hover" onClick={() => actions.deleteOption(p.id, o.id)}>
                    ×
                  </button>
                </div>
              ))}
              <form
                className="flex gap-1 px-1"
                onSubmit={(e) => {
                  e.preventDefault();
                  if (!newOption.trim()) return;
                  actions.addOption(p.id, { name: newOption.trim() });
                  setNewOption("");
                }}
              >
                <input aria-label="Add an option" placeholder="Add an option" value={newOption} onChange={(e) => setNewOption(e.target.value)} className="min-w-0 flex-1 rounded border border-input bg-transparent px-2 py-0.5 text-sm" />
                <button type="submit" className="rounded px-2 text-sm hover:bg-hover">
                  Add
                </button>
              </form>
            </div>
          ) : null}
          <div className="border-t border-border pt-1">
            <button type="button" className={item} aria-pressed={sorted === "asc"} onClick={() => (actions.setSorts(view.id, [{ propId: p.id, dir: "asc" }]), close())}>
              <ArrowUp className="size-4" /> Sort ascending
            </button>
            <button type="button" className={item} aria-pressed={sorted === "desc"} onClick={() => (actions.setSorts(view.id, [{ propId: p.id, dir: "desc" }]), close())}>
              <ArrowDown className="size-4" /> Sort descending
            </button>
            <button type="button" className={item} onClick={() => (close(), onFilter(p.id))}>
              Filter by this property
            </button>
            {!title ? (
              <button type="button" className={item} onClick={() => (actions.setColumn(view.id, p.id, { visible: false }), close())}>
                Hide in view
              </button>
            ) : null}
            {!title ? (
              <button type="button" className={item} onClick={() => insert("left")}>
                Insert left
              </button>
            ) : null}
            <button type="button" className={item} onClick={() => insert("right")}>
              Insert right
            </button>
            {!title && p.type !== "unique_id" ? (
              <button type="button" className={item} onClick={() => (actions.duplicateProperty(p.id, view.id), close())}>
                Duplicate property
              </button>
            ) : null}
            {!title ? (
              <button type="button" className={item + " text-destructive"} onClick={() => setConfirm({ kind: "delete" })}>
                Delete property
              </button>
            ) : null}
          </div>
        </PopoverContent>
      </Popover>
      <ConfirmDialog
        open={confirm !== null}
        onOpenChange={(o) => !o && setConfirm(null)}
        title={confirm?.kind === "type" ? `Change “${p.name}” to ${TYPE_LABELS[confirm.to]}?` : `Delete “${p.name}”?`}
        description={
          confirm?.kind === "type"
            ? "Some values can't be converted and will be emptied. You can undo this."
            : "The property and its values are removed from every row. You can undo this."
        }
        confirmLabel={confirm?.kind === "type" ? "Change type" : "Delete property"}
        onConfirm={() => {
          if (confirm?.kind === "type") actions.changePropertyType(p.id, confirm.to, { viewId: view.id });
          else if (confirm?.kind === "delete") {
            actions.deleteProperty(p.id);
            close();
          }
          setConfirm(null);
        }}
      />
    </>
  );
}

export function AddPropertyButton({ properties, onAdded, disabled, title }: { properties: readonly Property[]; onAdded(type: PropertyType): void; disabled?: boolean; title?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" aria-label="Add a property" title={title ?? "Add a property"} disabled={disabled} className="flex h-full w-full items-center justify-center text-muted-foreground hover:bg-hover disabled:opacity-50">
          <Plus className="size-4" />
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-56 p-1">
        <TypeList
          props={properties}
          onPick={(t) => {
            setOpen(false);
            onAdded(t);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}
