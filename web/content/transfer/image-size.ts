// The pixel size of a picture read from its first bytes: PNG, GIF, JPEG,
// WebP and AVIF. Malformed input gives no size.

export interface PictureSize {
  /** As shown: a JPEG whose EXIF orientation turns it by a quarter has width and height swapped. */
  width: number;
  height: number;
  /** EXIF orientation 1 to 8 (JPEG), else 1. */
  orientation: number;
}

type Bytes = Uint8Array;

function u16be(b: Bytes, at: number): number {
  return (b[at] << 8) | b[at + 1];
}
function u32be(b: Bytes, at: number): number {
  return ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
}
function u16le(b: Bytes, at: number): number {
  return b[at] | (b[at + 1] << 8);
}
function u24le(b: Bytes, at: number): number {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
}
function ascii(b: Bytes, at: number, n: number): string {
  let s = "";
  for (let i = 0; i < n && at + i < b.length; i++) s += String.fromCharCode(b[at + i]);
  return s;
}

function png(b: Bytes): [number, number] | null {
  if (b.length < 24 || ascii(b, 12, 4) !== "IHDR") return null;
  return [u32be(b, 16), u32be(b, 20)];
}

function gif(b: Bytes): [number, number] | null {
  return b.length < 10 ? null : [u16le(b, 6), u16le(b, 8)];
}

function exifOrientation(b: Bytes, start: number, end: number): number {
  // "Exif\0\0" then a TIFF header.
  if (ascii(b, start, 6) !== "Exif\0\0") return 1;
  const tiff = start + 6;
  if (tiff + 8 > end) return 1;
  const little = ascii(b, tiff, 2) === "II";
  if (!little && ascii(b, tiff, 2) !== "MM") return 1;
  const r16 = (at: number) => (little ? u16le(b, at) : u16be(b, at));
  const r32 = (at: number) => (little ? (u16le(b, at) | (u16le(b, at + 2) << 16)) >>> 0 : u32be(b, at));
  const ifd = tiff + r32(tiff + 4);
  if (ifd + 2 > end) return 1;
  const count = r16(ifd);
  for (let i = 0; i < count; i++) {
    const entry = ifd + 2 + i * 12;
    if (entry + 12 > end) return 1;
    if (r16(entry) === 0x0112) {
      const value = r16(entry + 8);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

function jpeg(b: Bytes): [number, number, number] | null {
  let at = 2;
  let orientation = 1;
  while (at + 4 <= b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1];
    if (marker === 0xff) {
      at++;
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null; // no frame header before the image data
    const len = u16be(b, at + 2);
    if (len < 2) return null;
    const body = at + 4;
    if (marker === 0xe1 && orientation === 1) orientation = exifOrientation(b, body, Math.min(b.length, at + 2 + len));
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) {
      if (body + 5 > b.length) return null;
      return [u16be(b, body + 3), u16be(b, body + 1), orientation];
    }
    at += 2 + len;
  }
  return null;
}

function webp(b: Bytes): [number, number] | null {
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 ") {
    if (b.length < 30 || b[23] !== 0x9d || b[24] !== 0x01 || b[25] !== 0x2a) return null;
    return [u16le(b, 26) & 0x3fff, u16le(b, 28) & 0x3fff];
  }
  if (chunk === "VP8L") {
    if (b.length < 25 || b[20] !== 0x2f) return null;
    const bits = (b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24)) >>> 0;
    return [(bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1];
  }
  if (chunk === "VP8X") {
    if (b.length < 30) return null;
    return [u24le(b, 24) + 1, u24le(b, 27) + 1];
  }
  return null;
}

interface Box {
  type: string;
  start: number; // first byte of the content
  end: number;
}

function* boxes(b: Bytes, start: number, end: number): Generator<Box> {
  let at = start;
  while (at + 8 <= end) {
    let size = u32be(b, at);
    const type = ascii(b, at + 4, 4);
    let header = 8;
    if (size === 1) {
      if (at + 16 > end) return;
      const hi = u32be(b, at + 8);
      if (hi !== 0) return;
      size = u32be(b, at + 12);
      header = 16;
    } else if (size === 0) size = end - at;
    if (size < header || at + size > end) return;
    yield { type, start: at + header, end: at + size };
    at += size;
  }
}

function child(b: Bytes, parent: Box, type: string, skip = 0): Box | null {
  for (const box of boxes(b, parent.start + skip, parent.end)) if (box.type === type) return box;
  return null;
}

function avif(b: Bytes): [number, number] | null {
  const file: Box = { type: "", start: 0, end: b.length };
  const meta = child(b, file, "meta");
  if (!meta) return null;
  const iprp = child(b, meta, "iprp", 4); // meta is a full box: version and flags first
  const ipco = iprp && child(b, iprp, "ipco");
  if (!ipco) return null;
  let best: [number, number] | null = null;
  for (const box of boxes(b, ipco.start, ipco.end)) {
    if (box.type !== "ispe" || box.start + 12 > box.end) continue;
    const w = u32be(b, box.start + 4);
    const h = u32be(b, box.start + 8);
    if (!best || w * h > best[0] * best[1]) best = [w, h];
  }
  return best;
}

function isAvif(b: Bytes): boolean {
  if (ascii(b, 4, 4) !== "ftyp") return false;
  const size = u32be(b, 0);
  for (let at = 8; at + 4 <= Math.min(size, b.length); at += 4) {
    const brand = ascii(b, at, 4);
    if (brand === "avif" || brand === "avis") return true;
  }
  return false;
}

/** The size of a PNG, GIF, JPEG, WebP or AVIF picture, or null for anything else or malformed data. */
export function pictureSize(bytes: Uint8Array): PictureSize | null {
  const b = bytes;
  let found: [number, number] | [number, number, number] | null = null;
  try {
    if (b.length >= 8 && u32be(b, 0) === 0x89504e47 && u32be(b, 4) === 0x0d0a1a0a) found = png(b);
    else if (ascii(b, 0, 6) === "GIF87a" || ascii(b, 0, 6) === "GIF89a") found = gif(b);
    else if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) found = jpeg(b);
    else if (ascii(b, 0, 4) === "RIFF" && ascii(b, 8, 4) === "WEBP") found = webp(b);
    else if (isAvif(b)) found = avif(b);
  } catch {
    found = null;
  }
  if (!found) return null;
  const [w, h, orientation = 1] = found;
  if (!(w > 0 && h > 0)) return null;
  const turned = orientation >= 5;
  return { width: turned ? h : w, height: turned ? w : h, orientation };
}
