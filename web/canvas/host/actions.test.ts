import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { readCanvasElements } from "../parse";
import { insertCanvasElements } from "../writes/insert";
import { openCanvasMedia } from "./actions";
import type { CanvasRuntime } from "./runtime";

const blob = (c: string) => `blob:${c.repeat(64)}`;

function board() {
  const doc = new Y.Doc();
  const [right, left, linked, clip] = insertCanvasElements(doc, [
    { type: "image", src: blob("a"), alt: "right", naturalW: 100, naturalH: 100, x: 400, y: 0 },
    { type: "image", src: blob("b"), alt: "left", naturalW: 100, naturalH: 100, x: 0, y: 0 },
    { type: "image", src: "data:image/png;base64,AAAA", alt: "inline", naturalW: 100, naturalH: 100, x: 800, y: 0 },
    { type: "video", src: blob("c"), name: "clip.mp4", mime: "video/mp4", naturalW: 640, naturalH: 360, x: 0, y: 400 },
  ], "u1");
  const all = () => readCanvasElements(doc);
  const viewer = vi.fn();
  const set = vi.fn();
  const rt = {
    doc,
    readOnly: false,
    observer: { all, get: (id: string) => all().find((e) => e.id === id), index: { boundsOf: (id: string) => all().find((e) => e.id === id) }, measured: undefined },
    store: { set },
    undo: { cut: () => {} },
    editorProps: { openImageViewer: viewer },
  } as unknown as CanvasRuntime;
  return { rt, doc, viewer, set, ids: { right, left, linked, clip }, all };
}

describe("opening a picture or a clip", () => {
  it("opens the viewer on every stored or web picture in reading order, at the one pressed, deleting through the canvas", () => {
    const { rt, viewer, ids, all } = board();
    expect(openCanvasMedia(rt, all().find((e) => e.id === ids.right)!)).toBe(true);
    const req = viewer.mock.calls[0][0];
    expect(req.images.map((i: { alt: string }) => i.alt)).toEqual(["left", "right"]);
    expect(req).toMatchObject({ index: 1, where: "canvas" });
    req.onDelete(ids.left);
    expect(all().map((e) => e.id)).not.toContain(ids.left);
  });

  it("plays a clip, and leaves other elements to editing", () => {
    const { rt, set, ids, all } = board();
    expect(openCanvasMedia(rt, all().find((e) => e.id === ids.clip)!)).toBe(true);
    expect(set).toHaveBeenCalledWith({ playing: ids.clip });
    expect(openCanvasMedia(rt, { ...all()[0], type: "note" } as never)).toBe(false);
  });
});
