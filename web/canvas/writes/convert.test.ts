import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, paragraph, writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { getCanvasElement } from "../parse";
import type { NoteElement, VideoElement } from "../types";
import { noteField } from "./fields";
import { insertCanvasElements } from "./insert";
import { mediaToNote, noteMediaOf, noteToMedia } from "./convert";

const SRC = `blob:${"c".repeat(64)}`;
const attachment = (attrs: Record<string, unknown> = {}) => ({ type: "attachment", attrs: { src: SRC, name: "clip.mp4", size: null, mime: "video/mp4", caption: "", ...attrs } });

function noteWith(blocks: JsonNode[]) {
  const doc = new Y.Doc();
  const [id] = insertCanvasElements(doc, [{ type: "note", x: 40, y: 80 }], "u1");
  writeTreeToFragment(doc.getXmlFragment(noteField(id)), docFromBlocks(blocks));
  return { doc, note: getCanvasElement(doc, id) as NoteElement };
}

describe("media and notes", () => {
  it.each<[string, JsonNode[], boolean]>([
    ["a lone playable attachment", [blockContainer(attachment())], true],
    ["with an empty paragraph after it", [blockContainer(attachment()), blockContainer(paragraph())], true],
    ["with a caption", [blockContainer(attachment({ caption: "take 2" }))], false],
    ["a PDF", [blockContainer(attachment({ mime: "application/pdf" }))], false],
    ["beside text", [blockContainer(attachment()), blockContainer(paragraph([{ type: "text", text: "hi" }]))], false],
    ["with a child block", [blockContainer(attachment(), [blockContainer(paragraph())])], false],
  ])("a note holding %s turns into media: %s", (_name, blocks, turns) => {
    const { doc, note } = noteWith(blocks);
    expect(noteMediaOf(doc, note) !== null).toBe(turns);
    expect(noteToMedia(doc, note, "u1")).toBe(turns);
  });

  it("a video opened in a note and turned back keeps its id, place, order key and file", () => {
    const { doc, note } = noteWith([blockContainer(attachment())]);
    expect(noteToMedia(doc, note, "u1")).toBe(true);
    const video = getCanvasElement(doc, note.id) as VideoElement;
    expect(video).toMatchObject({ type: "video", x: 40, y: 80, src: SRC, name: "clip.mp4", mime: "video/mp4", naturalW: 640, naturalH: 360, z: note.z });
    expect(doc.getXmlFragment(note.field).length).toBe(0);

    expect(mediaToNote(doc, video, "u1")).toBe(true);
    const back = getCanvasElement(doc, note.id) as NoteElement;
    expect(back).toMatchObject({ type: "note", x: 40, y: 80, w: 360, z: note.z, showInPage: false });
    expect(noteMediaOf(doc, back)).toEqual({ src: SRC, name: "clip.mp4", mime: "video/mp4" });
  });
});
