// On touch devices: the editing toolbar above the on-screen keyboard.
import { useEffect, useState, type ReactNode } from "react";
import type { Editor } from "@tiptap/core";
import { BetweenHorizontalStart, BetweenVerticalStart, Bold, ChevronDown, Image, IndentDecrease, IndentIncrease, Italic, List, ListChecks, Plus, Redo2, Undo2 } from "lucide-react";
import { insertBlockTrigger, indentCaretBlock, insertImageBlock, toggleListType } from "./touchActions";
import { insertLine, tableTarget } from "../table/tableActions";
import type { EditorRuntime } from "../runtime";

const OPEN_AT_PX = 120;
const BAR_PX = 44;
const CARET_MARGIN_PX = 12;

const coarse = () => typeof matchMedia !== "undefined" && matchMedia("(pointer: coarse)").matches;

export interface KeyboardSignal {
  subscribe(listener: (open: boolean) => void): () => void;
}

export function TouchToolbar({
  editor,
  runtime,
  keyboardSignal,
}: {
  editor: Editor;
  runtime?: EditorRuntime | null;
  keyboardSignal?: KeyboardSignal | null;
}) {
  const [focused, setFocused] = useState(false);
  const [cover, setCover] = useState(0);
  const [signalled, setSignalled] = useState(false);
  const touch = coarse();

  useEffect(() => {
    if (!touch || editor.isDestroyed) return;
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    editor.on("focus", onFocus);
    editor.on("blur", onBlur);
    setFocused(editor.isFocused);
    const vv = window.visualViewport;
    const measure = () => setCover(vv ? Math.max(0, window.innerHeight - (vv.offsetTop + vv.height)) : 0);
    measure();
    vv?.addEventListener("resize", measure);
    vv?.addEventListener("scroll", measure);
    const stop = keyboardSignal?.subscribe(setSignalled);
    return () => {
      editor.off("focus", onFocus);
      editor.off("blur", onBlur);
      vv?.removeEventListener("resize", measure);
      vv?.removeEventListener("scroll", measure);
      stop?.();
    };
  }, [editor, keyboardSignal, touch]);

  // Inside a table the bar also adds a row or a column after the current one.
  const [inTable, setInTable] = useState(false);
  useEffect(() => {
    if (!touch || editor.isDestroyed) return;
    const update = () => setInTable(tableTarget(editor.state) !== null);
    update();
    editor.on("transaction", update);
    return () => {
      editor.off("transaction", update);
    };
  }, [editor, touch]);

  const shown = touch && focused && editor.isEditable;
  const open = cover >= OPEN_AT_PX || signalled;

  // The page keeps room for the bar and keeps the caret above it.
  useEffect(() => {
    if (!shown) return;
    const root = document.documentElement;
    root.style.setProperty("--qv-kbd-cover", `${cover + BAR_PX}px`);
    const keepCaret = () => {
      if (editor.isDestroyed) return;
      const { bottom } = editor.view.coordsAtPos(editor.state.selection.head);
      const limit = window.innerHeight - cover - BAR_PX - CARET_MARGIN_PX;
      if (bottom > limit) window.scrollBy({ top: bottom - limit });
    };
    keepCaret();
    editor.on("transaction", keepCaret);
    return () => {
      editor.off("transaction", keepCaret);
      root.style.removeProperty("--qv-kbd-cover");
    };
  }, [cover, editor, shown]);

  if (!shown) return null;
  const notify = (message: string) => runtime?.callbacks().onNotice?.({ id: "table-limit", message });
  const item = (label: string, icon: ReactNode, run: () => void) => (
    <button
      key={label}
      type="button"
      aria-label={label}
      onMouseDown={(e) => e.preventDefault()}
      onClick={run}
      className="inline-flex size-9 shrink-0 items-center justify-center rounded-md hover:bg-hover [&_svg]:size-4"
    >
      {icon}
    </button>
  );
  return (
    <div
      role="toolbar"
      aria-label="Editing"
      data-editor-overlay=""
      data-open={open ? "true" : undefined}
      className="fixed inset-x-0 z-(--z-popover) flex h-11 items-center gap-0.5 overflow-x-auto border-t border-border bg-background px-1"
      style={{ bottom: cover }}
    >
      {item("Insert a block", <Plus />, () => insertBlockTrigger(editor))}
      {item("Checklist", <ListChecks />, () => toggleListType(editor, "checkListItem"))}
      {item("Bullet list", <List />, () => toggleListType(editor, "bulletListItem"))}
      {item("Indent", <IndentIncrease />, () => indentCaretBlock(editor, 1))}
      {item("Outdent", <IndentDecrease />, () => indentCaretBlock(editor, -1))}
      {item("Bold", <Bold />, () => editor.chain().focus().toggleMark("bold").run())}
      {item("Italic", <Italic />, () => editor.chain().focus().toggleMark("italic").run())}
      {item("Image", <Image />, () => insertImageBlock(editor))}
      {item("Undo", <Undo2 />, () => editor.commands.undo())}
      {item("Redo", <Redo2 />, () => editor.commands.redo())}
      {inTable ? item("Add row", <BetweenHorizontalStart />, () => insertLine(editor.view, "row", true, notify)) : null}
      {inTable ? item("Add column", <BetweenVerticalStart />, () => insertLine(editor.view, "column", true, notify)) : null}
      <span className="flex-1" />
      {item("Hide keyboard", <ChevronDown />, () => editor.commands.blur())}
    </div>
  );
}
