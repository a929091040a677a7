// Files a test hands to the program: small PNG and GIF pictures and ZIP archives.
import { deflateSync } from "node:zlib";
import JSZip from "jszip";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A grey RGB picture of the given size. */
export function png(width, height) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.concat(Array.from({ length: height }, () => Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x60)])));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

/** A 1×1 GIF with a comment extension holding the text. */
export function gifWithComment(text) {
  const comment = Buffer.from(text, "latin1");
  return Buffer.concat([
    Buffer.from("GIF89a", "latin1"),
    Buffer.from([1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff]),
    Buffer.from([0x21, 0xfe, comment.length]),
    comment,
    Buffer.from([0x00, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b]),
  ]);
}

/**
 * A short video: Matroska of the "webm" kind holding JPEG frames (MJPEG),
 * `frameMs` apart, of `width` × `height`. The JPEG frames come from the caller.
 */
export function mjpegVideo(jpegs, width, height, frameMs = 100) {
  const size = (n) => {
    if (n < 127) return Buffer.from([0x80 | n]);
    const b = Buffer.alloc(8);
    b[0] = 0x01;
    b.writeUIntBE(n, 2, 6);
    return b;
  };
  const el = (id, ...body) => {
    const data = Buffer.concat(body);
    return Buffer.concat([Buffer.from(id, "hex"), size(data.length), data]);
  };
  const uint = (id, v) => {
    const b = Buffer.alloc(4);
    b.writeUInt32BE(v);
    return el(id, b);
  };
  const text = (id, v) => el(id, Buffer.from(v, "latin1"));
  const float = (id, v) => {
    const b = Buffer.alloc(8);
    b.writeDoubleBE(v);
    return el(id, b);
  };
  const block = (jpeg, i) => {
    const head = Buffer.alloc(4);
    head[0] = 0x81; // track 1
    head.writeInt16BE(i * frameMs, 1);
    head[3] = 0x80; // key frame
    return el("a3", head, jpeg);
  };
  return Buffer.concat([
    el("1a45dfa3", text("4282", "webm"), uint("4286", 1), uint("42f7", 1), uint("42f2", 4), uint("42f3", 8), uint("4287", 2), uint("4285", 2)),
    el(
      "18538067",
      el("1549a966", uint("2ad7b1", 1_000_000), float("4489", jpegs.length * frameMs), text("4d80", "norvane-e2e"), text("5741", "norvane-e2e")),
      el("1654ae6b", el("ae", uint("d7", 1), uint("73c5", 1), uint("83", 1), text("86", "V_MJPEG"), el("e0", uint("b0", width), uint("ba", height)))),
      el("1f43b675", uint("e7", 0), ...jpegs.map(block)),
    ),
  ]);
}

/** A ZIP archive of the given paths and contents. */
export async function zipFiles(files) {
  const zip = new JSZip();
  for (const [path, data] of Object.entries(files)) zip.file(path, data);
  return zip.generateAsync({ type: "nodebuffer", compression: "DEFLATE" });
}

/** The paths and texts of an archive's files. */
export async function unzipTexts(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  const out = {};
  for (const [path, entry] of Object.entries(zip.files)) if (!entry.dir) out[path] = await entry.async("string");
  return out;
}
