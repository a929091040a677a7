// Editing an element's text, label or title in place, bound to its shared text.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { setCanvasText } from "../writes/update";
import { useCanvas } from "./runtime";

export interface CanvasTextFieldProps {
  id: string;
  field: "text" | "label" | "title";
  value: string;
  /** One line: Enter ends editing (a frame title). */
  singleLine?: boolean;
  className?: string;
  style?: React.CSSProperties;
  ariaLabel: string;
}

export function CanvasTextField({ id, field, value, singleLine, className, style, ariaLabel }: CanvasTextFieldProps) {
  const rt = useCanvas();
  const ref = useRef<HTMLTextAreaElement>(null);
  const composing = useRef(false);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus({ preventScroll: true });
    if (singleLine) el.select();
    else el.setSelectionRange(el.value.length, el.value.length);
    // Only when editing begins.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Remote changes reach the field keeping the caret where it was, counted from the end when it was there.
  useEffect(() => {
    const el = ref.current;
    if (!el || composing.current || el.value === value) return;
    const start = el.selectionStart;
    const atEnd = start === el.value.length;
    el.value = value;
    const at = atEnd ? value.length : Math.min(start, value.length);
    el.setSelectionRange(at, at);
  }, [value]);

  const write = (text: string) => {
    if (!rt.readOnly) setCanvasText(rt.doc, id, field, text, rt.observer.measured);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (e.key === "Escape" || (e.key === "Enter" && (singleLine || e.metaKey || e.ctrlKey))) {
      e.preventDefault();
      rt.stopEditing();
    }
  };
  return (
    <textarea
      ref={ref}
      data-canvas-textfield=""
      aria-label={ariaLabel}
      className={className}
      style={{ resize: "none", background: "transparent", outline: "none", border: 0, padding: 0, overflow: "hidden", pointerEvents: "auto", ...style }}
      defaultValue={value}
      rows={1}
      spellCheck={false}
      readOnly={rt.readOnly}
      onChange={(e) => {
        if (!composing.current) write(e.target.value);
      }}
      onCompositionStart={() => (composing.current = true)}
      onCompositionEnd={(e) => {
        composing.current = false;
        write((e.target as HTMLTextAreaElement).value);
      }}
      onKeyDown={onKeyDown}
      onBlur={() => rt.stopEditing()}
    />
  );
}
