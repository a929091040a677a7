// The equation popover: LaTeX source with a live preview.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useObservable } from "@/app/kit/observable";
import type { EditorRuntime } from "../runtime";
import { equationRuntime, type EquationRequest } from "./equation";
import { renderMath, type MathResult } from "./math";

const GAP = 8;

function Preview({ latex, inline }: { latex: string; inline: boolean }) {
  const [result, setResult] = useState<MathResult | null>(null);
  useEffect(() => {
    let live = true;
    if (latex.trim() !== "") void renderMath(latex, !inline).then((r) => live && setResult(r));
    return () => {
      live = false;
    };
  }, [latex, inline]);
  if (latex.trim() === "") return <div className="qv-eq-preview is-empty">Type LaTeX to see a preview</div>;
  if (!result) return <div className="qv-eq-preview">{latex}</div>;
  if (result.status === "error")
    return (
      <div className="qv-eq-preview is-error" role="alert">
        {result.message}
      </div>
    );
  return <div className="qv-eq-preview" dangerouslySetInnerHTML={{ __html: result.html }} />;
}

function Popover({ request, close }: { request: EquationRequest; close: () => void }) {
  const [latex, setLatex] = useState(request.latex);
  const box = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const latest = useRef(latex);
  latest.current = latex;
  const finished = useRef(false);

  const finish = (save: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (save && latest.current !== request.latex) request.save(latest.current);
    else if (save && request.inline && latest.current.trim() === "") request.save(latest.current);
    close();
    request.done();
  };

  useLayoutEffect(() => {
    const anchor = request.anchor.getBoundingClientRect();
    const own = box.current!.getBoundingClientRect();
    let left = anchor.left + anchor.width / 2 - own.width / 2;
    left = Math.max(GAP, Math.min(left, window.innerWidth - own.width - GAP));
    let top = anchor.bottom + GAP;
    if (top + own.height > window.innerHeight - GAP) top = Math.max(GAP, anchor.top - GAP - own.height);
    setPlace({ left, top });
    const el = area.current!;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [request]);

  useEffect(() => {
    // A press outside saves.
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) finish(true);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  });

  return (
    <div
      ref={box}
      className="qv-eq-popover"
      style={{ position: "fixed", left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? "visible" : "hidden" }}
    >
      <textarea
        ref={area}
        aria-label="LaTeX source"
        placeholder="x^2 + y^2 = z^2"
        rows={request.inline ? 2 : 3}
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        value={latex}
        onChange={(e) => setLatex(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            finish(false);
          } else if (e.key === "Enter" && (!e.shiftKey || e.metaKey || e.ctrlKey)) {
            e.preventDefault();
            finish(true);
          }
        }}
      />
      <Preview latex={latex} inline={request.inline} />
      <div className="qv-eq-footer">
        <span>{request.inline ? "Enter to save" : "Enter to save, Shift+Enter for a new line"}</span>
        <span>Esc to cancel</span>
      </div>
    </div>
  );
}

const keys = new WeakMap<EquationRequest, number>();
let next = 0;
function keyOf(request: EquationRequest): number {
  let key = keys.get(request);
  if (key === undefined) keys.set(request, (key = next++));
  return key;
}

export function EquationPopover({ runtime }: { runtime: EditorRuntime }) {
  const store = equationRuntime(runtime)!;
  const request = useObservable(runtime.equation) as EquationRequest | null;
  if (!request) return null;
  return <Popover key={keyOf(request)} request={request} close={() => store.set(null)} />;
}
