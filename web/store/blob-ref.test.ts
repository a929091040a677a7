import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { parseBlobRef, sniffFileType } from "@/store/blob-ref";
import { hexOf, sha256Fallback } from "@/store/blob-hash";

const hex = "0123456789abcdef".repeat(4);
const text = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));
const bytes = (...parts: (string | number[])[]) => Uint8Array.from(parts.flatMap((p) => (typeof p === "string" ? [...text(p)] : p)));

describe("blob references", () => {
  it.each([
    [`blob:${hex}`, { hash: hex, sealed: false }],
    [`eblob:${hex}`, { hash: hex, sealed: true }],
    [`blob:${hex.toUpperCase()}`, null],
    [`blob:${hex.slice(1)}`, null],
    [`xblob:${hex}`, null],
    [` blob:${hex}`, null],
    [42, null],
  ])("%s", (input, expected) => expect(parseBlobRef(input)).toEqual(expected));
});

describe("file type sniffing", () => {
  it.each([
    [[0xff, 0xd8, 0xff, 0xe0], "image/jpeg"],
    [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "image/png"],
    ["GIF89a", "image/gif"],
    ["RIFF\0\0\0\0WEBPVP8 ", "image/webp"],
    ["RIFF\0\0\0\0WAVEfmt ", "audio/wav"],
    ["\0\0\0\x1cftypavif", "image/avif"],
    ["\0\0\0\x1cftypM4A ", "audio/mp4"],
    ["\0\0\0\x1cftypisom", "video/mp4"],
    ["\0\0\0\x1cftypqt  ", "application/octet-stream"],
    ["OggS", "audio/ogg"],
    ["fLaC", "audio/flac"],
    ["%PDF-1.7", "application/pdf"],
    ["ID3\x04", "audio/mpeg"],
    [[0xff, 0xfb, 0x90], "audio/mpeg"],
    [[0xff, 0xe0, 0x00], "application/octet-stream"],
    [[0x1a, 0x45, 0xdf, 0xa3, ...text("\x42\x82\x84webm")], "video/webm"],
    [[0x1a, 0x45, 0xdf, 0xa3, ...text("matroska")], "application/octet-stream"],
    ["hello", "application/octet-stream"],
  ] as const)("%j is %s", (head, type) => expect(sniffFileType(bytes(head as never))).toBe(type));
});

describe("built-in SHA-256", () => {
  it.each([0, 3, 55, 56, 64, 1000])("matches the platform digest for %i bytes", (n) => {
    const data = Uint8Array.from({ length: n }, (_, i) => (i * 31 + 7) & 255);
    expect(hexOf(sha256Fallback(data))).toBe(createHash("sha256").update(data).digest("hex"));
  });
});
