import { describe, expect, it } from "vitest";
import { pictureSize } from "./image-size";

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)));
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const be16 = (n: number) => [(n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >>> 8) & 255];
const le24 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const le32 = (n: number) => [...le16(n & 0xffff), ...le16(n >>> 16)];

const png = bytes([0x89], "PNG\r\n\x1a\n", be32(13), "IHDR", be32(640), be32(480), [8, 6, 0, 0, 0]);
const gif = bytes("GIF89a", le16(320), le16(200), [0, 0, 0]);

function jpeg(width: number, height: number, orientation?: number): Uint8Array {
  const app0 = [0xff, 0xe0, ...be16(16), ..."JFIF\0".split("").map((c) => c.charCodeAt(0)), 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const exif: number[] = [];
  if (orientation !== undefined) {
    const tiff = [..."MM".split("").map((c) => c.charCodeAt(0)), 0, 42, ...be32(8), ...be16(1), ...be16(0x0112), ...be16(3), ...be32(1), ...be16(orientation), 0, 0, ...be32(0)];
    const body = [..."Exif\0\0".split("").map((c) => c.charCodeAt(0)), ...tiff];
    exif.push(0xff, 0xe1, ...be16(body.length + 2), ...body);
  }
  const sof = [0xff, 0xc2, ...be16(17), 8, ...be16(height), ...be16(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return new Uint8Array([0xff, 0xd8, ...app0, ...exif, 0xff, 0xc4, ...be16(4), 0, 0, ...sof, 0xff, 0xda]);
}

const riff = (chunk: string, payload: number[]) => bytes("RIFF", le32(payload.length + 12), "WEBP", chunk, le32(payload.length), payload);
const webpLossy = riff("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(400), ...le16(300)]);
const webpLossless = riff("VP8L", [0x2f, ...le32((400 - 1) | ((300 - 1) << 14))]);
const webpExtended = riff("VP8X", [0, 0, 0, 0, ...le24(1919), ...le24(1079)]);

function box(type: string, ...content: number[][]): number[] {
  const body = content.flat();
  return [...be32(body.length + 8), ...type.split("").map((c) => c.charCodeAt(0)), ...body];
}
const ispe = (w: number, h: number) => box("ispe", [0, 0, 0, 0], be32(w), be32(h));
const avif = new Uint8Array([
  ...box("ftyp", [..."avif".split("").map((c) => c.charCodeAt(0))], be32(0), [..."mif1".split("").map((c) => c.charCodeAt(0))]),
  ...box("meta", [0, 0, 0, 0], box("hdlr", new Array(20).fill(0)), box("iprp", box("ipco", ispe(64, 64), ispe(1024, 768)))),
]);

describe("picture size from bytes", () => {
  it.each([
    ["PNG", png, 640, 480],
    ["GIF", gif, 320, 200],
    ["JPEG", jpeg(800, 600), 800, 600],
    ["WebP lossy", webpLossy, 400, 300],
    ["WebP lossless", webpLossless, 400, 300],
    ["WebP extended", webpExtended, 1920, 1080],
    ["AVIF (largest extent)", avif, 1024, 768],
  ])("reads %s", (_, data, width, height) => {
    expect(pictureSize(data)).toMatchObject({ width, height });
  });

  it.each([
    [1, 800, 600],
    [3, 800, 600],
    [6, 600, 800],
    [8, 600, 800],
    [9, 800, 600],
  ])("applies EXIF orientation %i", (orientation, width, height) => {
    expect(pictureSize(jpeg(800, 600, orientation))).toEqual({ width, height, orientation: orientation <= 8 ? orientation : 1 });
  });

  it.each([
    ["empty", new Uint8Array(0)],
    ["text", bytes("hello world, not a picture")],
    ["truncated PNG", png.slice(0, 20)],
    ["truncated JPEG", jpeg(800, 600).slice(0, 30)],
    ["zero-sized GIF", bytes("GIF89a", le16(0), le16(10))],
    ["bad WebP chunk", riff("VP8Z", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])],
    ["AVIF without properties", new Uint8Array(box("ftyp", [..."avif".split("").map((c) => c.charCodeAt(0))], be32(0)))],
  ])("gives no size for %s", (_, data) => {
    expect(pictureSize(data)).toBeNull();
  });
});
