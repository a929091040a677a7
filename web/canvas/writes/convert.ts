// Turning a media element into a note holding its file, and a note holding
// only a playable file back into a media element, under the same id and z.
import type * as Y from "yjs";
import { blockContainer, docFromBlocks, fragmentToStoredTree, writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { CANVAS } from "@/content/origins";
import { MEDIA_TYPES, NO_MEASURES, type AudioElement, type MeasuredSizes, type NoteElement, type VideoElement } from "../types";
import { noteField, type NewCanvasElement } from "./fields";
import { replaceCanvasElement } from "./insert";

export interface NoteMedia {
  src: string;
  name: string;
  mime: string;
}

const isEmptyParagraph = (container: JsonNode) => {
  const [block, ...rest] = container.content ?? [];
  return rest.length === 0 && block?.type === "paragraph" && !(block.content?.length);
};

/** The file of a note whose only non-empty block is an attachment of a playable type, without caption or children. */
export function noteMediaOf(doc: Y.Doc, note: NoteElement): NoteMedia | null {
  // Read as stored: the style bar asks on every change, and a schema copy would cost the whole page.
  let tree: JsonNode;
  try {
    tree = fragmentToStoredTree(doc.getXmlFragment(note.field));
  } catch {
    return null;
  }
  const containers = (tree.content?.[0]?.content ?? []).filter((c) => !isEmptyParagraph(c));
  if (containers.length !== 1) return null;
  const [block, children] = containers[0].content ?? [];
  if (block?.type !== "attachment" || children) return null;
  const a = block.attrs ?? {};
  if (a.caption || typeof a.src !== "string" || !a.src) return null;
  if (!(MEDIA_TYPES as readonly string[]).includes(String(a.mime))) return null;
  return { src: a.src, name: String(a.name ?? ""), mime: String(a.mime) };
}

/** A note's blocks holding one attachment of a stored file, with an empty caption. */
export function attachmentNoteTree(file: { src: string; name: string; size: number | null; mime: string }): JsonNode {
  return docFromBlocks([blockContainer({ type: "attachment", attrs: { src: file.src, name: file.name, size: file.size, mime: file.mime, caption: "" } })]);
}

/** The media element becomes a note 360 wide at its place holding one attachment block. */
export function mediaToNote(doc: Y.Doc, el: VideoElement | AudioElement, userId: string, measured: MeasuredSizes = NO_MEASURES): boolean {
  let done = false;
  doc.transact(() => {
    done = replaceCanvasElement(doc, el.id, { type: "note", x: el.x, y: el.y, w: 360 }, userId, measured);
    if (!done) return;
    const fragment = doc.getXmlFragment(noteField(el.id));
    if (fragment.length > 0) fragment.delete(0, fragment.length);
    writeTreeToFragment(fragment, attachmentNoteTree({ src: el.src, name: el.name, size: null, mime: el.mime }));
  }, CANVAS);
  return done;
}

/** The note becomes a video (640 × 360 until the file is read) or an audio element at its place; false when it holds no lone playable file. */
export function noteToMedia(doc: Y.Doc, note: NoteElement, userId: string, measured: MeasuredSizes = NO_MEASURES): boolean {
  const media = noteMediaOf(doc, note);
  if (!media) return false;
  let done = false;
  doc.transact(() => {
    const element: NewCanvasElement = media.mime.startsWith("video/")
      ? { type: "video", ...media, x: note.x, y: note.y, naturalW: 640, naturalH: 360 }
      : { type: "audio", ...media, x: note.x, y: note.y };
    done = replaceCanvasElement(doc, note.id, element, userId, measured);
    if (!done) return;
    const fragment = doc.getXmlFragment(note.field);
    if (fragment.length > 0) fragment.delete(0, fragment.length);
  }, CANVAS);
  return done;
}
