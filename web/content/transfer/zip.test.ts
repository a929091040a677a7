import { describe, expect, it } from "vitest";
import { unzipSync, zipSync, type Zippable } from "fflate";
import { readZip, readZipBytes } from "./zip-read";
import { ZipWriter, isStoredEntry } from "./zip-write";
import { TransferError } from "./errors";

const text = (s: string) => new TextEncoder().encode(s);
const decode = (b: Uint8Array) => new TextDecoder().decode(b);

function failure(run: () => unknown): TransferError {
  try {
    run();
  } catch (error) {
    if (error instanceof TransferError) return error;
    throw error;
  }
  throw new Error("expected a TransferError");
}

/** Offsets of each central directory header in an archive. */
function centralHeaders(zip: Uint8Array): number[] {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const out: number[] = [];
  for (let at = 0; at + 4 <= zip.length; at++) if (view.getUint32(at, true) === 0x02014b50) out.push(at);
  return out;
}

function patchCentral(zip: Uint8Array, field: "method" | "size", value: number): Uint8Array {
  const copy = zip.slice();
  const view = new DataView(copy.buffer);
  for (const at of centralHeaders(copy)) {
    if (field === "method") view.setUint16(at + 10, value, true);
    else view.setUint32(at + 24, value, true);
  }
  return copy;
}

describe("reading ZIP archives", () => {
  it("reads files, normalises paths and skips folders and system junk", () => {
    const zip = zipSync({
      "notes/": new Uint8Array(0),
      "notes\\a.md": text("# A"),
      "./notes//b.md": [text("b".repeat(5000)), { level: 9 }],
      "__MACOSX/notes/._a.md": text("x"),
      "notes/.DS_Store": text("x"),
      "THUMBS.DB": text("x"),
    });
    const files = readZipBytes(zip);
    expect(files.map((f) => f.path)).toEqual(["notes/a.md", "notes/b.md"]);
    expect(decode(files[0].bytes)).toBe("# A");
    expect(files[1].size).toBe(5000);
  });

  it.each([
    ["../x.md", "ZIP entry escapes archive root: ../x.md"],
    ["a/../../x.md", "ZIP entry escapes archive root: a/../../x.md"],
    ["a\\..\\x.md", "ZIP entry escapes archive root: a\\..\\x.md"],
    ["/etc/passwd", "ZIP entry has an absolute path: /etc/passwd"],
    ["\\\\server\\share.md", "ZIP entry has an absolute path: \\\\server\\share.md"],
    ["C:/Windows/x.md", "ZIP entry contains a Windows drive letter: C:/Windows/x.md"],
    ["a\0.md", "ZIP entry contains a null byte: a\0.md"],
  ])("rejects the whole archive for the unsafe path %j", (name, message) => {
    const zip = zipSync({ "ok.md": text("fine"), [name]: text("bad") });
    const error = failure(() => readZipBytes(zip));
    expect(error.code).toBe("zip-slip");
    expect(error.message).toBe(message);
  });

  it("counts entries before inflating anything", () => {
    const entries: Zippable = {};
    for (let i = 0; i < 4; i++) entries[`f${i}.txt`] = text("data ".repeat(100));
    const zip = zipSync(entries, { level: 6 });
    // Garble the compressed data: a reader that inflates first would fail differently.
    const garbled = zip.slice();
    for (let i = 40; i < 60; i++) garbled[i] = 0xff;
    const error = failure(() => readZipBytes(garbled, { maxEntries: 3 }));
    expect(error.code).toBe("zip-too-many-entries");
    expect(error.message).toBe("ZIP archive exceeds the maximum of 3 entries.");
  });

  it("refuses 10001 files at the default limit", () => {
    const entries: Zippable = {};
    for (let i = 0; i <= 10000; i++) entries[`f${i}`] = new Uint8Array(0);
    expect(failure(() => readZipBytes(zipSync(entries, { level: 0 }))).code).toBe("zip-too-many-entries");
  });

  it("refuses declared sizes past the limit", () => {
    const zip = zipSync({ "a.bin": new Uint8Array(600), "b.bin": new Uint8Array(600) });
    const error = failure(() => readZipBytes(zip, { maxBytes: 1000 }));
    expect(error.code).toBe("zip-too-large");
    expect(error.message).toBe("ZIP archive exceeds the maximum uncompressed size of 1000 bytes.");
  });

  it("caps inflation when a header lies about the size", () => {
    const bomb = zipSync({ "bomb.bin": [new Uint8Array(4_000_000), { level: 9 }] });
    const lying = patchCentral(bomb, "size", 10);
    const error = failure(() => readZipBytes(lying, { maxBytes: 100_000 }));
    expect(error.code).toBe("zip-too-large");
    // The same archive inflates when the cap allows it.
    expect(readZipBytes(lying, { maxBytes: 5_000_000 })[0].size).toBe(4_000_000);
  });

  it("accepts only stored and deflated entries", () => {
    const zip = patchCentral(zipSync({ "doc.md": text("hello") }), "method", 12);
    const error = failure(() => readZipBytes(zip));
    expect(error.code).toBe("invalid-zip");
    expect(error.message).toBe('Unsupported ZIP compression method (12) for "doc.md".');
  });

  it.each([
    ["not an archive", text("plain text, no archive here")],
    ["an empty file", new Uint8Array(0)],
    ["truncated", zipSync({ "a.md": text("x".repeat(2000)) }).slice(0, 60)],
  ])("reports %s as an invalid archive", (_, bytes) => {
    const error = failure(() => readZipBytes(bytes));
    expect(error.code).toBe("invalid-zip");
    expect(error.message).toBe("Invalid or corrupted ZIP archive.");
  });

  it("reports corrupted compressed data as an invalid archive", () => {
    const zip = zipSync({ "a.txt": [text("hello world ".repeat(200)), { level: 6 }] });
    const bad = zip.slice();
    for (let i = 37; i < 50; i++) bad[i] ^= 0x5a;
    expect(failure(() => readZipBytes(bad)).code).toBe("invalid-zip");
  });

  it("refuses an entry whose bytes do not match its CRC-32", () => {
    const stored = zipSync({ "a.md": [text("hello stored"), { level: 0 }] });
    const flipped = stored.slice();
    flipped[30 + "a.md".length + 2] ^= 0x01; // one bit of the stored bytes
    const deflated = zipSync({ "ok.md": text("fine"), "b.txt": [text("hello deflated ".repeat(50)), { level: 6 }] });
    const wrongCrc = deflated.slice();
    const last = centralHeaders(wrongCrc)[1];
    new DataView(wrongCrc.buffer).setUint32(last + 16, 0x12345678, true);
    for (const [bytes, name] of [[flipped, "a.md"], [wrongCrc, "b.txt"]] as const) {
      const error = failure(() => readZipBytes(bytes));
      expect(error.code).toBe("invalid-zip");
      expect(error.message).toBe(`ZIP entry "${name}" does not match its checksum.`);
    }
    expect(readZipBytes(deflated).map((f) => decode(f.bytes).length)).toEqual([4, 750]);
  });

  it("reads from a Blob", async () => {
    const files = await readZip(new Blob([zipSync({ "x.md": text("x") }) as BlobPart]));
    expect(await files[0].read()).toEqual(text("x"));
  });
});

describe("writing ZIP archives", () => {
  it("keeps entry order and chooses compression by type and extension", async () => {
    const writer = new ZipWriter();
    writer.add("b.md", "# Page");
    writer.add("assets/photo.JPG", new Uint8Array(300));
    writer.add("assets/drawing.svg", "<svg/>", { type: "image/svg+xml" });
    writer.add("assets/clip", new Uint8Array(300), { type: "video/mp4" });
    writer.add("1", "numeric names stay in place");
    const blob = writer.finish();
    expect(blob.type).toBe("application/zip");
    const bytes = new Uint8Array(await blob.arrayBuffer());

    const methods: Record<string, number> = {};
    unzipSync(bytes, { filter: (f) => ((methods[f.name] = f.compression), true) });
    expect(methods).toEqual({ "b.md": 8, "assets/photo.JPG": 0, "assets/drawing.svg": 8, "assets/clip": 0, "1": 8 });
    expect(readZipBytes(bytes).map((f) => f.path)).toEqual(["b.md", "assets/photo.JPG", "assets/drawing.svg", "assets/clip", "1"]);
    expect(decode(readZipBytes(bytes)[0].bytes)).toBe("# Page");
  });

  it("keeps every byte in order when small entries are joined around a large one", async () => {
    // Thousands of small notes, with a stored picture larger than a joined part in the middle.
    const picture = new Uint8Array(300_000).map((_, i) => (i * 7) & 0xff);
    const writer = new ZipWriter();
    const expected: [string, Uint8Array][] = [];
    for (let i = 0; i < 3000; i++) {
      if (i === 1500) (writer.add("assets/big.png", picture), expected.push(["assets/big.png", picture]));
      const note = text(`note ${i} `.repeat(1 + (i % 40)));
      writer.add(`notes/${i}.md`, note);
      expected.push([`notes/${i}.md`, note]);
    }
    const read = readZipBytes(new Uint8Array(await writer.finish().arrayBuffer()));
    expect(read.map((f) => f.path)).toEqual(expected.map(([p]) => p));
    read.forEach((f, i) => expect(f.bytes).toEqual(expected[i][1]));
  });

  it("refuses entries after finishing", () => {
    const writer = new ZipWriter();
    writer.finish();
    const error = failure(() => writer.add("late.md", "x"));
    expect([error.code, error.message]).toEqual(["invalid-zip", "Cannot add entries after finishing a ZIP archive."]);
  });

  it.each([
    ["a.png", undefined, true],
    ["a.txt", "image/png", true],
    ["a.bin", "audio/mpeg", true],
    ["a.wav", "audio/wav", false],
    ["a.pdf", undefined, true],
    ["a.png", "text/plain", false],
    ["a.docx", undefined, true],
    ["archive.tar.gz", undefined, true],
    ["notes.md", "text/markdown", false],
    ["data.json", "application/json", false],
  ])("stores %s (%s) uncompressed: %s", (path, type, stored) => {
    expect(isStoredEntry(path, type)).toBe(stored);
  });
});
