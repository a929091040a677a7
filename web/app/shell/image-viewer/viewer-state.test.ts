import { describe, expect, it } from "vitest";
import {
  clampOffset,
  createImageViewerState,
  fitScale,
  openImageViewer,
  zoomInStep,
  zoomOutStep,
} from "@/app/shell/image-viewer/viewer-state";
import { imageFileName, sniffImage } from "@/app/shell/image-viewer/image-source";

const img = (key: string) => ({ key, src: `https://x.test/${key}.png`, alt: key });

describe("image viewer arithmetic", () => {
  it.each([
    [6, 8],
    [8, 8],
    [1, 1.5],
    [0.3, 0.5],
    [0.999, 1],
  ])("zooms in from %d to %d", (from, to) => expect(zoomInStep(from)).toBe(to));

  it.each([
    [0.25, 0.1],
    [0.1, 0.1],
    [1, 0.75],
    [1.2, 1],
  ])("zooms out from %d to %d", (from, to) => expect(zoomOutStep(from)).toBe(to));

  it("fits with 48 px around, never above 1, and is 1 while the size is unknown", () => {
    expect(fitScale(1096, 696, 2000, 1000)).toBe(0.5);
    expect(fitScale(1096, 696, 100, 100)).toBe(1);
    expect(fitScale(1096, 696, null, null)).toBe(1);
    expect(fitScale(100, 100, 100000, 100000)).toBe(0.01);
  });

  it("keeps a fitting axis centred and clamps the other to half the scaled size", () => {
    expect(clampOffset(50, 500, 800)).toBe(0);
    expect(clampOffset(900, 1600, 800)).toBe(800);
    expect(clampOffset(-900, 1600, 800)).toBe(-800);
  });
});

describe("opening the viewer", () => {
  it("ignores an empty list and rounds and clamps the index", () => {
    const state = createImageViewerState();
    openImageViewer(state, { images: [], index: 0, where: "page" });
    expect(state.get()).toBeNull();
    openImageViewer(state, { images: [img("a"), img("b")], index: 1.7, where: "page" });
    expect(state.get()?.index).toBe(1);
    openImageViewer(state, { images: [img("a"), img("b")], index: 9, where: "page" });
    expect(state.get()?.index).toBe(1);
    openImageViewer(state, { images: [img("a")], index: Number.NaN, where: "canvas" });
    expect(state.get()?.index).toBe(0);
  });
});

describe("saving images", () => {
  it.each([
    ["Holiday photo.jpeg", "jpg", "Holiday photo.jpg"],
    ["a/b\\c:d", "png", "abcd.png"],
    ["", "webp", "image.webp"],
    ["diagram.final", "png", "diagram.png"],
  ])("names %j as %j", (alt, ext, name) => expect(imageFileName(alt, ext)).toBe(name));

  it("recognises the picture types by their first bytes", () => {
    expect(sniffImage(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d]))?.ext).toBe("png");
    expect(sniffImage(new Uint8Array([0xff, 0xd8, 0xff, 0xe0]))?.ext).toBe("jpg");
    const webp = new TextEncoder().encode("RIFF\0\0\0\0WEBPVP8 ");
    expect(sniffImage(webp)?.ext).toBe("webp");
    expect(sniffImage(new TextEncoder().encode("<svg xmlns"))).toBeNull();
  });
});
