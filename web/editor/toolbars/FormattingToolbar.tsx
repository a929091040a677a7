// The toolbar over selected text: "Ask AI" and the formatting items the
// editor's features register.
import { Fragment, useEffect, useState } from "react";
import type { Editor } from "@tiptap/core";
import { Sparkles } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/kit/tooltip";
import type { EditorRuntime } from "../runtime";
import { editorAiHost, openAiAssist } from "../ai/aiAssist";
import { formattingToolbarItems } from "./items";
import "./formatItems";
import { selectionWantsToolbar } from "./visibility";

const SHOW_DELAY_MS = 150;
const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);
const coarse = () => typeof matchMedia !== "undefined" && matchMedia("(pointer: coarse)").matches;

function useToolbarPlace(editor: Editor, runtime: EditorRuntime): { left: number; top: number } | null {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const assistOpen = useObservable(runtime.aiAssist) !== null;
  const linkOpen = useObservable(runtime.link) !== null;
  useEffect(() => {
    if (coarse() || editor.isDestroyed) return;
    const dom = editor.view.dom;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let mouseDown = false;
    const hide = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      setPlace(null);
    };
    const measure = () => {
      if (editor.isDestroyed) return;
      const { from, to } = editor.state.selection;
      const a = editor.view.coordsAtPos(from);
      const b = editor.view.coordsAtPos(to);
      const top = Math.max(56, Math.min(a.top, b.top) - 8 - 36);
      setPlace({ left: Math.max(8, (a.left + b.right) / 2 - 160), top });
    };
    const update = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      if (editor.isDestroyed) return setPlace(null);
      const wanted = editor.isEditable && editor.view.hasFocus() && !editor.view.composing && selectionWantsToolbar(editor.state);
      if (!wanted) return setPlace(null);
      if (mouseDown) return;
      timer = setTimeout(measure, SHOW_DELAY_MS);
    };
    const onDown = () => {
      mouseDown = true;
      setPlace(null);
    };
    const onUp = () => {
      if (!mouseDown) return;
      mouseDown = false;
      update();
    };
    const onBlur = ({ event }: { event: FocusEvent }) => {
      const next = event.relatedTarget as Node | null;
      if (next && (next as Element).closest?.("[data-editor-overlay]")) return;
      hide();
    };
    dom.addEventListener("mousedown", onDown);
    document.addEventListener("mouseup", onUp);
    editor.on("selectionUpdate", update);
    editor.on("focus", update);
    editor.on("blur", onBlur);
    return () => {
      if (timer) clearTimeout(timer);
      dom.removeEventListener("mousedown", onDown);
      document.removeEventListener("mouseup", onUp);
      editor.off("selectionUpdate", update);
      editor.off("focus", update);
      editor.off("blur", onBlur);
    };
  }, [editor]);
  return assistOpen || linkOpen ? null : place;
}

function AskAi({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const ai = editorAiHost(runtime);
  if (!ai) return null;
  const available = ai.available();
  const reason = ai.unavailableReason();
  if (!available && !reason) return null;
  const shortcut = isApple() ? "⌘⇧J" : "Ctrl+Shift+J";
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          type="button"
          aria-label="Ask AI"
          disabled={!available}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => openAiAssist(editor, runtime)}
          className="inline-flex h-7 items-center gap-1 rounded-md px-2 text-[13px] font-medium hover:bg-hover disabled:opacity-50"
        >
          <Sparkles className="size-4" />
          Ask AI
        </button>
      </TooltipTrigger>
      <TooltipContent>{available ? `Ask AI ${shortcut}` : reason}</TooltipContent>
    </Tooltip>
  );
}

export function FormattingToolbar({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const place = useToolbarPlace(editor, runtime);
  if (!place) return null;
  const hasAi = editorAiHost(runtime) !== null;
  if (!hasAi && formattingToolbarItems.length === 0) return null;
  return (
    <div
      role="toolbar"
      aria-label="Formatting"
      data-editor-overlay=""
      data-testid="formatting-toolbar"
      className="fixed z-(--z-popover) flex items-center gap-0.5 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-(--shadow-popover)"
      style={{ left: place.left, top: place.top }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          editor.view.focus();
        }
      }}
    >
      <AskAi editor={editor} runtime={runtime} />
      {formattingToolbarItems.map((item, i) => (
        <Fragment key={item.id}>
          {item.divider || (i === 0 && hasAi) ? <span className="mx-0.5 h-5 w-px bg-border" /> : null}
          <item.component editor={editor} runtime={runtime} />
        </Fragment>
      ))}
    </div>
  );
}
