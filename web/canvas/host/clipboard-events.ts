// Copy, cut and paste on the canvas: the canvas format, files and plain text.
import { markdownToDoc } from "@/content/markdown";
import { writeTreeToFragment } from "@/content/blocks";
import { CANVAS } from "@/content/origins";
import { CANVAS_MIME, canvasPlainText, parseCanvasClipboard, pasteCanvasPayload, serializeCanvasSelection } from "../clipboard";
import { insertCanvasElements } from "../writes/insert";
import type { Point } from "../types";
import { toWorld } from "./camera";
import { deleteSelection } from "./actions";
import type { CanvasRuntime } from "./runtime";

function isEditable(el: Element | null): boolean {
  return !!el && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || (el as HTMLElement).isContentEditable);
}

/** Where pasted things go: the last pointer position over the canvas, else the viewport centre. */
export function pasteTarget(rt: CanvasRuntime, last: Point | null): Point {
  if (last) return last;
  const s = rt.viewportSize();
  return toWorld(rt.camera(), { x: s.w / 2, y: s.h / 2 });
}

/** Counts blocks at the top level of a Markdown text's tree. */
function topBlocks(tree: { content?: { content?: unknown[] }[] }): number {
  return tree.content?.[0]?.content?.length ?? 0;
}

/** A note 360 wide holding the text read as Markdown. */
export function pasteTextAsNote(rt: CanvasRuntime, text: string, at: Point): string {
  const tree = markdownToDoc(text);
  const blocks = Math.max(1, topBlocks(tree as never));
  let id = "";
  rt.undo?.cut();
  rt.doc.transact(() => {
    [id] = insertCanvasElements(rt.doc, [{ type: "note", x: Math.round(at.x), y: Math.round(at.y), w: 360, h: 40 + 32 * blocks }], rt.userId);
    writeTreeToFragment(rt.doc.getXmlFragment(`note:${id}`), tree);
  }, CANVAS);
  rt.undo?.cut();
  return id;
}

/** The pictures on the system clipboard, as files. */
async function readClipboardPictures(): Promise<File[]> {
  try {
    const out: File[] = [];
    for (const item of await navigator.clipboard.read()) {
      const type = item.types.find((t) => t.startsWith("image/"));
      if (!type) continue;
      const blob = await item.getType(type);
      out.push(new File([blob], `Pasted image.${type.slice(6).replace("jpeg", "jpg")}`, { type }));
    }
    return out;
  } catch {
    return [];
  }
}

export type FileInserter = (files: File[], at: Point) => void;

export function installCanvasClipboard(rt: CanvasRuntime, host: HTMLElement, lastPointer: () => Point | null, insertFiles?: FileInserter): () => void {
  const mine = () => {
    const a = document.activeElement;
    return !!a && host.contains(a) && !isEditable(a);
  };
  const onCopy = (e: ClipboardEvent, cut = false) => {
    if (!mine() || !e.clipboardData) return;
    const sel = rt.store.state.selection;
    if (sel.length === 0) return;
    const payload = serializeCanvasSelection(rt.doc, sel, rt.observer.measured);
    e.preventDefault();
    e.clipboardData.setData(CANVAS_MIME, JSON.stringify(payload));
    e.clipboardData.setData("text/plain", canvasPlainText(payload));
    if (cut && !rt.readOnly) deleteSelection(rt);
  };
  const onCut = (e: ClipboardEvent) => onCopy(e, true);
  const onPaste = (e: ClipboardEvent) => {
    if (!mine() || rt.readOnly || !e.clipboardData) return;
    const data = e.clipboardData;
    const at = pasteTarget(rt, lastPointer());
    const raw = data.getData(CANVAS_MIME);
    const payload = raw ? parseCanvasClipboard(raw) : undefined;
    if (payload && payload.elements.length > 0) {
      e.preventDefault();
      rt.undo?.cut();
      const ids = pasteCanvasPayload(rt.doc, payload, at, rt.userId);
      rt.undo?.cut();
      rt.store.select(ids);
      return;
    }
    const files = data.files.length
      ? [...data.files]
      : [...data.items].filter((i) => i.kind === "file").map((i) => i.getAsFile()).filter((f): f is File => !!f);
    if (files.length > 0 && insertFiles) {
      e.preventDefault();
      insertFiles(files, at);
      return;
    }
    const text = data.getData("text/plain");
    // The engine hands over pictures from other programs only through the async clipboard.
    if (data.types.length === 0 && insertFiles && typeof navigator.clipboard?.read === "function") {
      e.preventDefault();
      void readClipboardPictures().then((pics) => pics.length && insertFiles(pics, at));
      return;
    }
    if (text.trim() !== "") {
      e.preventDefault();
      rt.store.select([pasteTextAsNote(rt, text, at)]);
    }
  };
  document.addEventListener("copy", onCopy);
  document.addEventListener("cut", onCut);
  document.addEventListener("paste", onPaste);
  return () => {
    document.removeEventListener("copy", onCopy);
    document.removeEventListener("cut", onCut);
    document.removeEventListener("paste", onPaste);
  };
}
