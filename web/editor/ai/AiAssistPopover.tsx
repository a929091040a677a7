// The "Ask AI" popover: an instruction or a preset, the streamed preview, and
// applying the result to the range it was opened on.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { Sparkles, X } from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import type { EditorRuntime } from "../runtime";
import { closeAiAssist, editorAiHost } from "./aiAssist";
import { insertBelow, insertDraft, replaceRange } from "./assistApply";
import { getAssistRange, setAssistRange } from "./assistRange";
import type { AiAssistRequest, AiStreamRequest, AssistStreamAction } from "./types";

const PRESETS: [string, AssistStreamAction][] = [
  ["Improve", "improve"],
  ["Fix grammar", "fix"],
  ["Shorter", "shorter"],
  ["Longer", "longer"],
  ["Summarize", "summarize"],
  ["Translate", "translate"],
];

type Phase = { kind: "idle" } | { kind: "streaming" } | { kind: "done" } | { kind: "error"; message: string };

const chip =
  "inline-flex h-7 items-center rounded-md border border-border bg-background px-2 text-[13px] hover:bg-hover disabled:opacity-50";

function Popover({ editor, runtime, request }: { editor: Editor; runtime: EditorRuntime; request: AiAssistRequest }) {
  const mode = request.selection ? "selection" : "draft";
  const [instruction, setInstruction] = useState("");
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const [text, setText] = useState("");
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const last = useRef<AiStreamRequest | null>(null);
  const abort = useRef<AbortController | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);

  // Below the range, or above it when the window has no room below; always inside the window.
  useLayoutEffect(() => {
    const range = getAssistRange(editor.state) ?? request;
    const height = box.current?.offsetHeight ?? 120;
    try {
      const a = editor.view.coordsAtPos(range.from);
      const b = editor.view.coordsAtPos(range.to);
      const below = Math.max(a.bottom, b.bottom) + 8;
      const above = Math.min(a.top, b.top) - 8 - height;
      const top = below + height <= window.innerHeight - 8 || above < 8 ? below : above;
      const next = {
        left: Math.max(8, Math.min(a.left, window.innerWidth - 440)),
        top: Math.max(8, Math.min(top, window.innerHeight - height - 8)),
      };
      setPlace((p) => (p && p.left === next.left && p.top === next.top ? p : next));
    } catch {
      setPlace({ left: 16, top: 96 });
    }
  });
  useEffect(() => field.current?.focus(), []);
  useEffect(() => () => abort.current?.abort(), []);

  const close = (restore: boolean) => {
    abort.current?.abort();
    const range = getAssistRange(editor.state);
    closeAiAssist(editor, runtime);
    if (restore && range && !editor.isDestroyed) {
      const tr = editor.state.tr.setSelection(TextSelection.create(editor.state.doc, range.from, range.to));
      editor.view.dispatch(tr);
      editor.view.focus();
    }
  };

  const send = async (req: AiStreamRequest) => {
    abort.current?.abort();
    const ai = editorAiHost(runtime);
    if (!ai || !ai.available()) {
      setPhase({ kind: "error", message: "AI assistant is not configured." });
      return;
    }
    const ac = new AbortController();
    abort.current = ac;
    last.current = req;
    setText("");
    setPhase({ kind: "streaming" });
    let got = "";
    try {
      for await (const piece of ai.stream(req, ac.signal)) {
        if (ac.signal.aborted) break;
        got += piece;
        setText(got);
      }
      if (ac.signal.aborted) return;
      setPhase(got.trim() ? { kind: "done" } : { kind: "error", message: "No response generated." });
    } catch (e) {
      if (ac.signal.aborted) return;
      setPhase({ kind: "error", message: e instanceof Error && e.message ? e.message : "AI request failed." });
    } finally {
      if (abort.current === ac) abort.current = null;
    }
  };

  const base = (): Omit<AiStreamRequest, "action"> => ({
    ...(request.selection ? { selection: request.selection } : {}),
    contextBefore: request.contextBefore,
    contextAfter: request.contextAfter,
  });
  const run = (action: AssistStreamAction, extra?: string) => void send({ action, ...(extra ? { instruction: extra } : {}), ...base() });

  const stop = () => {
    abort.current?.abort();
    abort.current = null;
    setPhase(text.trim() ? { kind: "done" } : { kind: "idle" });
  };

  const apply = (how: "replace" | "below" | "insert") => {
    const range = getAssistRange(editor.state);
    if (!range) return;
    const tr = editor.state.tr;
    const ok = how === "below" ? insertBelow(tr, range, text) : how === "replace" ? replaceRange(tr, range, text) : insertDraft(tr, range.from, text);
    if (!ok) return;
    setAssistRange(tr, null);
    editor.view.dispatch(tr.scrollIntoView());
    runtime.aiAssist.set(null);
    editor.view.focus();
  };

  // Escape (not while composing) and a press outside close it like "Discard".
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.isComposing) {
        e.preventDefault();
        e.stopPropagation();
        close(true);
      }
    };
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close(true);
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onDown, true);
    };
  });

  if (!place) return null;
  return (
    <div
      ref={box}
      role="dialog"
      aria-label="Ask AI"
      data-testid="ai-assist"
      data-state={phase.kind}
      className="fixed z-(--z-popover) w-[26rem] max-w-[calc(100vw-16px)] rounded-lg border border-border bg-popover p-2 text-popover-foreground shadow-(--shadow-popover)"
      style={{ left: place.left, top: place.top }}
    >
      <form
        className="flex items-center gap-1"
        onSubmit={(e) => {
          e.preventDefault();
          if (instruction.trim()) run("custom", instruction.trim());
        }}
      >
        <Sparkles className="size-4 shrink-0 text-muted-foreground" />
        <input
          ref={field}
          aria-label="AI instruction"
          value={instruction}
          onChange={(e) => setInstruction(e.target.value)}
          placeholder={mode === "selection" ? "Ask AI to edit selection…" : "Ask AI to write anything…"}
          className="h-8 min-w-0 flex-1 bg-transparent px-1 text-sm outline-none"
        />
        <button type="button" aria-label="Close AI assistant" onClick={() => close(true)} className="rounded p-1 hover:bg-hover">
          <X className="size-4" />
        </button>
      </form>
      {phase.kind === "idle" ? (
        <div className="mt-2 flex flex-wrap gap-1">
          {mode === "selection" ? (
            PRESETS.map(([label, action]) => (
              <button key={action} type="button" className={chip} onClick={() => run(action)}>
                {label}
              </button>
            ))
          ) : (
            <button type="button" className={chip} onClick={() => run("continue")}>
              Continue writing
            </button>
          )}
        </div>
      ) : null}
      {phase.kind === "streaming" || phase.kind === "done" ? (
        <div data-testid="ai-assist-preview" className="mt-2 max-h-60 overflow-y-auto rounded-md bg-muted px-2 py-1.5 text-sm whitespace-pre-wrap">
          {text || "Thinking…"}
        </div>
      ) : null}
      {phase.kind === "streaming" ? (
        <div className="mt-2 flex gap-1">
          <button type="button" className={chip} onClick={stop}>
            Stop
          </button>
        </div>
      ) : null}
      {phase.kind === "done" ? (
        <div className="mt-2 flex flex-wrap gap-1">
          {mode === "selection" ? (
            <>
              <button type="button" className={chip} onClick={() => apply("replace")}>
                Replace
              </button>
              <button type="button" className={chip} onClick={() => apply("below")}>
                Insert below
              </button>
            </>
          ) : (
            <button type="button" className={chip} onClick={() => apply("insert")}>
              Insert
            </button>
          )}
          <button type="button" className={chip} onClick={() => last.current && void send(last.current)}>
            Try again
          </button>
          <button type="button" className={chip} onClick={() => close(true)}>
            Discard
          </button>
        </div>
      ) : null}
      {phase.kind === "error" ? (
        <div className="mt-2">
          <p role="alert" className="text-[13px] text-destructive">
            {phase.message}
          </p>
          <div className="mt-2 flex gap-1">
            <button type="button" className={chip} onClick={() => last.current && void send(last.current)} disabled={!last.current}>
              Retry
            </button>
            <button type="button" className={chip} onClick={() => close(true)}>
              Discard
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}

export function AiAssistPopover({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const request = useObservable(runtime.aiAssist) as AiAssistRequest | null;
  if (!request) return null;
  return <Popover key={`${request.from}:${request.to}`} editor={editor} runtime={runtime} request={request} />;
}
