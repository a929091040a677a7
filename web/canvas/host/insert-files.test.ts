import { describe, expect, it } from "vitest";
import { canvasFileKind } from "./insert-files";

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
