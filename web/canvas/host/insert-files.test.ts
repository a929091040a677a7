import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { fragmentToTree } from "@/content/blocks";
import { readCanvasElements } from "../parse";
import { NO_MEASURES } from "../types";
import { noteField } from "../writes/fields";
import { canvasFileKind, insertCanvasFiles } from "./insert-files";
import type { CanvasRuntime } from "./runtime";

const bytes = (text: string, extra: number[] = []) => new Uint8Array([...Buffer.from(text, "latin1"), ...extra]);

describe("canvasFileKind", () => {
  it.each([
    ["a WAV the system calls audio/x-wav", new File([bytes("RIFF\0\0\0\0WAVEfmt ")], "tone.wav", { type: "audio/x-wav" }), "media", "audio/wav"],
    ["a PNG without a type", new File([bytes("", [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], "x"), "image", "image/png"],
    ["a PDF named like a picture", new File([bytes("%PDF-1.7")], "a.png", { type: "image/png" }), "image", "image/png"],
    ["a PDF", new File([bytes("%PDF-1.7")], "a.pdf", { type: "application/pdf" }), "other", "application/pdf"],
    ["an MP4 video", new File([bytes("\0\0\0\x18ftypisom")], "v.mp4", { type: "" }), "media", "video/mp4"],
  ])("%s", async (_name, file, kind, type) => {
    expect(await canvasFileKind(file)).toEqual({ kind, type });
  });
});

describe("insertCanvasFiles", () => {
  const png = () => new File([bytes("", [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], "sunset.png", { type: "image/png" });
  const pdf = () => new File([bytes("%PDF-1.7")], "plan.pdf", { type: "application/pdf" });
  const mp4 = () => new File([bytes("\0\0\0\x18ftypisom")], "clip.mp4", { type: "video/mp4" });

  function runtime(canStoreFiles: boolean) {
    const doc = new Y.Doc();
    const notices: string[] = [];
    const selected: string[][] = [];
    const stored = (f: File) => ({ src: "blob:" + "a".repeat(64), name: f.name, size: f.size, mime: f.type });
    const rt = {
      readOnly: false,
      doc,
      userId: "u1",
      observer: { measured: NO_MEASURES },
      undo: { cut: () => {} },
      store: { select: (ids: string[]) => selected.push(ids) },
      notify: (t: string) => notices.push(t),
      editorProps: {
        uploadImage: async () => "blob:" + "b".repeat(64),
        ...(canStoreFiles ? { uploadFile: async (f: File) => stored(f) } : {}),
      },
    } as unknown as CanvasRuntime;
    return { rt, doc, notices, selected };
  }

  it("places a picture, a PDF and a video one step apart, the PDF as a note with its attachment", async () => {
    vi.stubGlobal("createImageBitmap", async () => ({ width: 1280, height: 640, close() {} }));
    const { rt, doc, selected } = runtime(true);
    const ids = await insertCanvasFiles(rt, [png(), pdf(), mp4()], { x: 1000, y: 1000 });
    const els = new Map(readCanvasElements(doc).map((e) => [e.id, e]));
    expect(ids.map((id) => els.get(id)!.type)).toEqual(["image", "note", "video"]);
    expect(els.get(ids[0])).toMatchObject({ x: 680, y: 840, w: 640, h: 320, alt: "sunset" });
    expect(els.get(ids[1])).toMatchObject({ x: 1024, y: 1024, w: 360 });
    expect(els.get(ids[2])).toMatchObject({ x: 1048 - 320, y: 1048 - 180 });
    const note = fragmentToTree(doc.getXmlFragment(noteField(ids[1])));
    expect(JSON.stringify(note)).toContain('"type":"attachment","attrs":{"src":"blob:' + "a".repeat(64) + '","name":"plan.pdf"');
    expect(selected).toEqual([ids]);
    vi.unstubAllGlobals();
  });

  it("on a workspace that only stores pictures, other files are left out with the server's reason", async () => {
    vi.stubGlobal("createImageBitmap", async () => { throw new Error("unreadable"); });
    const { rt, doc, notices } = runtime(false);
    expect(await insertCanvasFiles(rt, [pdf(), png()], { x: 0, y: 0 })).toEqual([]);
    expect(readCanvasElements(doc)).toEqual([]);
    expect(notices).toEqual(["This image could not be read. Try another file.", "This server only takes images on the canvas"]);
    vi.unstubAllGlobals();
  });
});
