// The row template editor: name, default title, preset cells and body.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { MoreHorizontal } from "lucide-react";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { formatCell, parseCellText, readStored } from "../cells";
import { isReadOnlyType, type CellValue, type DateValue, type Property } from "../types";
import type { RowTemplate } from "../templates-read";
import { ME_TOKEN, TODAY_TOKEN, UNTITLED_ROW_TEMPLATE } from "../templates";
import { useDatabase, useSnapshot } from "./context";
import { DatePicker, OptionPicker, PersonPicker } from "./editors";
import { PropertyTypeIcon } from "./type-icon";

const field = "w-full rounded border border-input bg-transparent px-2 py-1 text-sm outline-none";
const small = "rounded px-2 py-0.5 text-xs hover:bg-hover disabled:opacity-50";

/** A template cell as its editor shows it. */
function shownValue(p: Property, v: unknown, ctx: ReturnType<typeof useDatabase>): string {
  if (v === undefined || v === null) return "Empty";
  if (v === TODAY_TOKEN) return "Today (when created)";
  if (v === ME_TOKEN) return "Me (creator)";
  const read = readStored(p, v);
  const text = formatCell(p, read as CellValue | null, { locale: ctx.locale, timeZone: ctx.timeZone, userName: ctx.userName });
  return text || "Empty";
}

function TemplateCell({ template, property: p }: { template: RowTemplate; property: Property }) {
  const ctx = useDatabase();
  const { actions, readOnly } = ctx;
  const value = template.cells[p.id];
  const [open, setOpen] = useState(false);
  const write = (v: unknown) => {
    const empty = v === null || v === undefined || v === "" || v === false || (Array.isArray(v) && v.length === 0);
    actions.setTemplateCell(template.id, p.id, empty ? null : v);
  };
  const ids = Array.isArray(value) ? (value as string[]) : typeof value === "string" && value !== TODAY_TOKEN && value !== ME_TOKEN ? [value] : [];
  let editor: ReactNode = null;
  if (p.type === "checkbox") {
    editor = <input type="checkbox" aria-label={p.name} disabled={readOnly} checked={value === true} onChange={(e) => write(e.target.checked)} />;
  } else if (p.type === "text" || p.type === "url" || p.type === "number") {
    editor = (
      <input
        aria-label={p.name}
        className={field}
        disabled={readOnly}
        placeholder="Empty"
        defaultValue={value === undefined ? "" : String(value)}
        onBlur={(e) => {
          const r = parseCellText(p, e.target.value, { locale: ctx.locale });
          if (r.ok) write(r.value);
          else e.target.setAttribute("aria-invalid", "true");
        }}
        onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
      />
    );
  } else {
    const picker =
      p.type === "date" ? (
        <DatePicker value={value && typeof value === "object" ? (value as DateValue) : null} timeZone={ctx.timeZone} onChange={(v) => write(v)} />
      ) : p.type === "person" ? (
        <PersonPicker people={ctx.people} selected={ids} onClose={() => setOpen(false)} onToggle={(id) => write(ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id])} />
      ) : (
        <OptionPicker
          property={p}
          selected={ids}
          onClose={() => setOpen(false)}
          onToggle={(id) => {
            if (p.type === "multi_select") write(ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]);
            else {
              write(ids.includes(id) ? null : id);
              setOpen(false);
            }
          }}
          onCreate={(name) => {
            const made = actions.addOption(p.id, { name });
            if (made) write(p.type === "multi_select" ? [...ids, made] : made);
            if (p.type !== "multi_select") setOpen(false);
          }}
        />
      );
    editor = (
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <button type="button" aria-label={p.name} disabled={readOnly} className="w-full rounded px-2 py-1 text-left text-sm hover:bg-hover">
            {shownValue(p, value, ctx)}
          </button>
        </PopoverTrigger>
        <PopoverContent align="start" className="w-auto p-0">
          {picker}
        </PopoverContent>
      </Popover>
    );
  }
  return (
    <div className="flex items-center gap-2 text-sm" data-db-template-cell={p.name}>
      <div className="flex w-40 shrink-0 items-center gap-1.5 text-muted-foreground">
        <PropertyTypeIcon type={p.type} />
        <span className="truncate">{p.name}</span>
      </div>
      <div className="min-w-0 flex-1">{editor}</div>
      {p.type === "date" ? (
        <button type="button" aria-label="Use today's date" title="Use today's date when a row is created" aria-pressed={value === TODAY_TOKEN} className={small} disabled={readOnly} onClick={() => write(value === TODAY_TOKEN ? null : TODAY_TOKEN)}>
          Today
        </button>
      ) : null}
      {p.type === "person" ? (
        <button type="button" aria-label="Use creator" title="Assign the person who creates the row" aria-pressed={value === ME_TOKEN} className={small} disabled={readOnly} onClick={() => write(value === ME_TOKEN ? null : ME_TOKEN)}>
          Me
        </button>
      ) : null}
      {value !== undefined && !readOnly ? (
        <button type="button" className={small} onClick={() => write(null)}>
          Clear {p.name}
        </button>
      ) : null}
    </div>
  );
}

export interface TemplateEditorProps {
  templateId: string;
  databaseTitle: string;
  onBack(): void;
  onOpenTemplate(id: string): void;
  /** The template's body: the block editor on its page; Up at its start calls `focusName`. */
  body(focusName: () => void): ReactNode;
  /** Draws the template's cover and icon around its name fields. */
  art?(template: RowTemplate, fields: ReactNode): ReactNode;
  /** Enter or Down at the end of the name: into the body. */
  onLeaveName?(): void;
  missing: ReactNode;
}

export function TemplateEditor({ templateId, databaseTitle, onBack, onOpenTemplate, body, art, onLeaveName, missing }: TemplateEditorProps) {
  const ctx = useDatabase();
  const { actions, readOnly } = ctx;
  const snap = useSnapshot(ctx.facade);
  const template = snap.templates.find((t) => t.id === templateId);
  const [name, setName] = useState(template?.name ?? "");
  const [title, setTitle] = useState(template?.defaultTitle ?? "");
  const [menu, setMenu] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setName(template?.name ?? "");
    setTitle(template?.defaultTitle ?? "");
    // Once per template; later changes come from this editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [templateId, !!template]);
  if (!template) return <>{missing}</>;
  const shownName = template.name || UNTITLED_ROW_TEMPLATE;
  const props = snap.properties.filter((p) => p.type !== "title" && !isReadOnlyType(p.type));
  const isDefault = snap.defaultTemplateId === templateId;
  const focusName = () => {
    const el = nameRef.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  };
  const fields = (
    <>
          <input
            ref={nameRef}
            aria-label="Template name"
            placeholder="Untitled template"
            readOnly={readOnly}
            className="w-full bg-transparent text-3xl font-bold outline-none placeholder:text-muted-foreground"
            value={name}
            onChange={(e) => {
              const v = e.target.value.replace(/\r\n|[\r\n]/g, " ");
              setName(v);
              actions.updateTemplate(templateId, { name: v });
            }}
            onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
              const el = e.currentTarget;
              const atEnd = el.selectionStart === el.value.length && el.selectionEnd === el.value.length;
              const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
              if (onLeaveName && ((e.key === "Enter" && !e.nativeEvent.isComposing) || (e.key === "ArrowDown" && plain && atEnd))) {
                e.preventDefault();
                onLeaveName();
              }
            }}
          />
          <input
            aria-label="Default title"
            placeholder="Default title for new rows (supports {{date}})…"
            readOnly={readOnly}
            className="mt-2 w-full bg-transparent text-sm outline-none placeholder:text-muted-foreground"
            value={title}
            onChange={(e) => {
              setTitle(e.target.value);
              actions.updateTemplate(templateId, { defaultTitle: e.target.value });
            }}
          />
    </>
  );
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-db-template-editor={templateId}>
      <div className="flex items-center gap-2 px-4 py-2 text-sm">
        <button type="button" className="truncate hover:underline" onClick={onBack}>
          {databaseTitle || "Untitled database"}
        </button>
        <span className="text-muted-foreground">/</span>
        <span className="truncate">{shownName}</span>
        <span className="flex-1" />
        {readOnly ? null : (
          <Popover open={menu} onOpenChange={setMenu}>
            <PopoverTrigger asChild>
              <button type="button" aria-label="Template actions" className="rounded p-1 hover:bg-hover">
                <MoreHorizontal className="size-4" />
              </button>
            </PopoverTrigger>
            <PopoverContent align="end" className="w-40 p-1">
              <button
                type="button"
                className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-hover"
                onClick={async () => {
                  setMenu(false);
                  const copy = await actions.duplicateTemplate(templateId);
                  if (copy) onOpenTemplate(copy);
                }}
              >
                Duplicate
              </button>
              <button type="button" className="block w-full rounded px-2 py-1 text-left text-sm text-destructive hover:bg-hover" onClick={() => (setMenu(false), setDeleting(true))}>
                Delete
              </button>
            </PopoverContent>
          </Popover>
        )}
      </div>
      <div className="flex items-center gap-3 bg-muted px-4 py-2 text-sm" role="status">
        <span className="flex-1">
          Editing template for <strong>{databaseTitle || "Untitled database"}</strong>
        </span>
        <label className="flex items-center gap-2">
          <input type="checkbox" role="switch" disabled={readOnly} checked={isDefault} onChange={(e) => actions.setDefaultTemplate(e.target.checked ? templateId : null)} />
          Default for new rows
        </label>
        <button type="button" className="underline" onClick={onBack}>
          Back to database
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {art ? art(template, fields) : <div className="mx-auto w-full max-w-[720px] px-6 pt-8">{fields}</div>}
        <div className="mx-auto w-full max-w-[720px] px-6 pb-8">
          <div className="mt-6">
            <div className="mb-2 text-xs font-medium text-muted-foreground">Template properties</div>
            <div className="flex flex-col gap-1">
              {props.map((p) => (
                <TemplateCell key={p.id} template={template} property={p} />
              ))}
            </div>
          </div>
          <div className="mt-6 border-t border-border pt-4" data-db-template-body="">
            {body(focusName)}
          </div>
        </div>
      </div>
      <ConfirmDialog
        open={deleting}
        onOpenChange={setDeleting}
        title={`Delete “${shownName}”?`}
        description="This removes the template permanently. Rows already created from it won't be affected."
        confirmLabel="Delete template"
        onConfirm={async () => {
          if (await actions.deleteTemplate(templateId)) onBack();
        }}
      />
    </div>
  );
}
