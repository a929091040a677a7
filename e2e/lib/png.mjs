// Reading the pixels of a PNG (8-bit RGB or RGBA, not interlaced), such as a WebDriver screenshot.
import { inflateSync } from "node:zlib";

/** Width, height and the RGBA bytes of a PNG. */
export function decodePng(bytes) {
  if (bytes.subarray(1, 4).toString() !== "PNG") throw new Error("not a PNG");
  const w = bytes.readUInt32BE(16);
  const h = bytes.readUInt32BE(20);
  const depth = bytes[24];
  const type = bytes[25];
  if (depth !== 8 || (type !== 2 && type !== 6) || bytes[28] !== 0) throw new Error(`unsupported PNG (depth ${depth}, colour type ${type})`);
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const len = bytes.readUInt32BE(at);
    if (bytes.subarray(at + 4, at + 8).toString() === "IDAT") idat.push(bytes.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const bpp = type === 6 ? 4 : 3;
  const stride = w * bpp;
  const rgba = Buffer.alloc(w * h * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < h; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= bpp ? line[i - bpp] : 0;
      const up = prev[i];
      const corner = i >= bpp ? prev[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pl = Math.abs(p - left);
        const pu = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        add = pl <= pu && pl <= pc ? left : pu <= pc ? up : corner;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < w; x++) for (let k = 0; k < 4; k++) rgba[(y * w + x) * 4 + k] = k < bpp ? line[x * bpp + k] : 255;
    prev = line;
  }
  return { w, h, rgba };
}

/** How many pixels of two images of one size differ by more than `by` in any colour. */
export function differingPixels(a, b, by = 32) {
  if (a.w !== b.w || a.h !== b.h) throw new Error("images of different sizes");
  let n = 0;
  for (let i = 0; i < a.rgba.length; i += 4)
    if (Math.abs(a.rgba[i] - b.rgba[i]) > by || Math.abs(a.rgba[i + 1] - b.rgba[i + 1]) > by || Math.abs(a.rgba[i + 2] - b.rgba[i + 2]) > by) n++;
  return n;
}
