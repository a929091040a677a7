// The template editor's header: cover, icon, name and description.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { Cover } from "@/content/index-doc";
import type { PageTemplate, TemplateFields } from "@/content/templates";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { CoverBanner } from "@/app/page/cover-banner";
import { AddCoverButton, AddIconButton } from "@/app/page/header-add-buttons";

/** Line breaks typed or pasted into a name become spaces. */
export const singleLine = (text: string): string => text.replace(/\r\n|[\r\n]/g, " ");

function GrowingText({
  value,
  label,
  placeholder,
  editable,
  className,
  onText,
  onKeyDown,
  inputRef,
}: {
  value: string;
  label: string;
  placeholder: string;
  editable: boolean;
  className: string;
  onText(text: string): void;
  onKeyDown?: (e: KeyboardEvent<HTMLTextAreaElement>) => void;
  inputRef?: React.RefObject<HTMLTextAreaElement | null>;
}) {
  const own = useRef<HTMLTextAreaElement>(null);
  const ref = inputRef ?? own;
  const [draft, setDraft] = useState(value);
  // Take over what was written elsewhere; keep what is being typed otherwise.
  useEffect(() => setDraft((d) => (d.trim() === value ? d : value)), [value]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight}px`;
  }, [draft, ref]);
  return (
    <textarea
      ref={ref}
      aria-label={label}
      placeholder={placeholder}
      readOnly={!editable}
      rows={1}
      value={draft}
      className={className}
      onKeyDown={onKeyDown}
      onChange={(e) => {
        const text = singleLine(e.target.value);
        setDraft(text);
        onText(text);
      }}
    />
  );
}

export interface TemplateHeaderProps {
  template: PageTemplate;
  editable: boolean;
  onChange(fields: TemplateFields): void;
  /** Moves the caret into the start of the body. */
  onLeaveName(): void;
}

export interface TemplateArtProps {
  icon?: string | undefined;
  cover?: Cover | undefined;
  fullWidth?: boolean;
  editable: boolean;
  onChange(fields: { icon?: string | null; cover?: Cover | null }): void;
  /** The name and the fields under it. */
  children: ReactNode;
}

/** A template's cover, icon and their "Add icon" and "Add cover" buttons, above its name. */
export function TemplateArt({ icon, cover, fullWidth, editable, onChange, children }: TemplateArtProps) {
  const [iconOpen, setIconOpen] = useState(false);
  const [coverOpen, setCoverOpen] = useState(false);
  const pickIcon = (v: string) => {
    setIconOpen(false);
    onChange({ icon: v || null });
  };
  return (
    <div className="group/header">
      {cover ? <CoverBanner cover={cover} editable={editable} onChange={(c: Cover) => onChange({ cover: c })} onRemove={() => onChange({ cover: null })} /> : null}
      <div className="mx-auto w-full max-w-[720px] px-6 data-[full=true]:max-w-none" data-full={fullWidth ? "true" : undefined}>
        {icon ? (
          <div className={cover ? "-mt-9" : "pt-10"}>
            <Popover open={iconOpen && editable} onOpenChange={setIconOpen}>
              <PopoverTrigger asChild disabled={!editable}>
                <button type="button" aria-label="Change icon" className="flex size-[72px] items-center justify-center rounded-lg hover:bg-hover">
                  <IconGlyph value={icon} size={64} />
                </button>
              </PopoverTrigger>
              <PopoverContent align="start" className="w-auto p-2">
                <IconPicker value={icon} onPick={pickIcon} />
              </PopoverContent>
            </Popover>
          </div>
        ) : null}
        {editable ? (
          <div className={`flex h-8 gap-1 ${!icon && !cover ? "mt-10" : ""}`}>
            {!icon ? <AddIconButton open={iconOpen} onOpenChange={setIconOpen} onPick={pickIcon} /> : null}
            {!cover ? <AddCoverButton open={coverOpen} onOpenChange={setCoverOpen} onPick={(c) => onChange({ cover: c })} /> : null}
          </div>
        ) : (
          <div className="mt-2" />
        )}
        {children}
      </div>
    </div>
  );
}

export function TemplateHeader({ template, editable, onChange, onLeaveName }: TemplateHeaderProps) {
  const onNameKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
    if ((e.key === "Enter" && !e.nativeEvent.isComposing) || (e.key === "ArrowDown" && plain)) {
      e.preventDefault();
      onLeaveName();
    }
  };

  return (
    <TemplateArt icon={template.icon} cover={template.cover} fullWidth={!!template.fullWidth} editable={editable} onChange={onChange}>
      <GrowingText
        value={template.name}
        label="Template name"
        placeholder="Untitled template"
        editable={editable}
        className="w-full resize-none overflow-hidden bg-transparent text-[40px] leading-tight font-semibold outline-none placeholder:text-muted-foreground/50"
        onText={(name) => onChange({ name })}
        onKeyDown={onNameKey}
      />
      {editable || template.description ? (
        <GrowingText
          value={template.description ?? ""}
          label="Template description"
          placeholder="Add a description…"
          editable={editable}
          className="mt-1 w-full resize-none overflow-hidden bg-transparent text-sm text-muted-foreground outline-none"
          onText={(description) => onChange({ description })}
        />
      ) : null}
    </TemplateArt>
  );
}
