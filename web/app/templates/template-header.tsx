// The template editor's header: cover, icon, name and description.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import type { PageTemplate, TemplateFields } from "@/content/templates";
import { HeaderArt } from "@/app/page/header-art";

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

export function TemplateHeader({ template, editable, onChange, onLeaveName }: TemplateHeaderProps) {
  const onNameKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
    if ((e.key === "Enter" && !e.nativeEvent.isComposing) || (e.key === "ArrowDown" && plain)) {
      e.preventDefault();
      onLeaveName();
    }
  };

  return (
    <HeaderArt icon={template.icon} cover={template.cover} fullWidth={!!template.fullWidth} editable={editable} onChange={onChange}>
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
    </HeaderArt>
  );
}
