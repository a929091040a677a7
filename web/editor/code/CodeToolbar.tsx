// The code block's toolbar and its language picker.
import { useEffect, useRef, useState } from "react";
import { Check, Copy, Maximize2, WrapText } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import type { EditorRuntime } from "../runtime";
import type { CodeBlockView } from "./codeView";
import { findLanguage, isMermaid, languageLabel, pickerEntries, type PickerEntry } from "./languages";

function entryValue(entry: PickerEntry): string | null {
  return entry.kind === "auto" ? "auto" : entry.kind === "plain" ? null : entry.language.id;
}

function entryLabel(entry: PickerEntry): string {
  return entry.kind === "auto" ? "Auto-detect" : entry.kind === "plain" ? "Plain text" : entry.language.label;
}

function isCurrent(entry: PickerEntry, value: string | null): boolean {
  if (entry.kind === "auto") return value === "auto";
  if (entry.kind === "plain") return !value;
  return findLanguage(value)?.id === entry.language.id;
}

export function LanguagePicker({ value, onPick }: { value: string | null; onPick(value: string | null): void }) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const entries = pickerEntries(query);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => setActive(0), [query]);
  useEffect(() => {
    list.current?.querySelector("[data-active=true]")?.scrollIntoView({ block: "nearest" });
  }, [active]);
  return (
    <div className="qv-lang-picker">
      <input
        autoFocus
        className="qv-block-input"
        placeholder="Search languages…"
        aria-label="Search languages"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            if (entries.length) setActive((active + (e.key === "ArrowDown" ? 1 : -1) + entries.length) % entries.length);
          } else if (e.key === "Enter") {
            e.preventDefault();
            const entry = entries[active];
            if (entry) onPick(entryValue(entry));
          }
        }}
      />
      <div ref={list} role="listbox" aria-label="Languages" className="qv-lang-list">
        {entries.length === 0 ? <div className="qv-menu-empty">No languages found</div> : null}
        {entries.map((entry, i) => {
          const current = isCurrent(entry, value);
          return (
            <div
              key={entry.kind === "language" ? entry.language.id : entry.kind}
              role="option"
              aria-selected={current}
              data-active={i === active}
              className="qv-menu-item"
              onMouseEnter={() => setActive(i)}
              onClick={() => onPick(entryValue(entry))}
            >
              <span>{entryLabel(entry)}</span>
              {current ? <Check className="size-3.5" /> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}

export function CodeToolbar({ attrs, runtime, view }: { attrs: Record<string, unknown>; runtime: EditorRuntime; view: CodeBlockView }) {
  const editable = useObservable(runtime.editable);
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const language = typeof attrs.language === "string" ? attrs.language : null;
  const mermaid = isMermaid(language);
  const label = languageLabel(language);
  const diagramView = attrs.view === "diagram" ? "diagram" : "both";
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    navigator.clipboard?.writeText(view.code()).then(
      () => setCopied(true),
      () => {},
    );
  };
  const convert = runtime.callbacks().onMermaidConvert;
  return (
    <div className="qv-code-tools">
      {editable ? (
        <Popover open={open} onOpenChange={setOpen}>
          <PopoverTrigger asChild>
            <button type="button" className="qv-code-button" aria-label={`Language: ${label}`}>
              {label}
            </button>
          </PopoverTrigger>
          <PopoverContent className="w-60 p-1" align="start" onCloseAutoFocus={(e) => e.preventDefault()}>
            <LanguagePicker
              value={language}
              onPick={(next) => {
                setOpen(false);
                view.setAttrs({ language: next });
                view.focusEditor();
              }}
            />
          </PopoverContent>
        </Popover>
      ) : (
        <span className="qv-code-label">{label}</span>
      )}
      <span className="qv-code-spacer" />
      {mermaid && editable ? (
        <>
          <button type="button" className="qv-code-button" aria-pressed={diagramView === "both"} onClick={() => view.setAttrs({ view: "both" })}>
            Code and diagram
          </button>
          <button type="button" className="qv-code-button" aria-pressed={diagramView === "diagram"} onClick={() => view.setAttrs({ view: "diagram" })}>
            Diagram
          </button>
        </>
      ) : null}
      {mermaid ? (
        <button type="button" className="qv-code-button" aria-label="Full view" title="Full view" onClick={() => view.openFullView()}>
          <Maximize2 className="size-3.5" />
        </button>
      ) : null}
      {mermaid && editable && convert ? (
        <button type="button" className="qv-code-button" onClick={() => convert(view.code())}>
          Convert to shapes
        </button>
      ) : null}
      <button type="button" className="qv-code-button" aria-label={copied ? "Copied" : "Copy code"} title={copied ? "Copied" : "Copy code"} onClick={copy}>
        {copied ? <Check className="size-3.5" /> : <Copy className="size-3.5" />}
      </button>
      {editable ? (
        <button
          type="button"
          className="qv-code-button"
          aria-label="Wrap lines"
          title="Wrap lines"
          aria-pressed={attrs.wrap === true}
          onClick={() => view.setAttrs({ wrap: attrs.wrap !== true })}
        >
          <WrapText className="size-3.5" />
        </button>
      ) : null}
    </div>
  );
}
