// Reading ZIP archives from outside: entry count and size limits, path
// checks, inflation under a running size cap and each entry's CRC-32, so
// that neither the number of entries, a crafted path, a header that lies
// about an entry's size nor damaged bytes can harm the program or reach it
// unnoticed.

import { Inflate, inflateSync } from "fflate";
import { crc32, crc32Update } from "./crc32";
import { TransferError } from "./errors";
import { inputFileFromBytes, type InputFile } from "./input-file";
import { pace } from "./pace";

export const ZIP_MAX_ENTRIES = 10000;
export const ZIP_MAX_BYTES = 536870912;

export interface ZipReadOptions {
  maxEntries?: number;
  maxBytes?: number;
  /** Entries declaring more bytes than this are skipped before they are read. */
  maxFileBytes?: number;
  /** Told of each entry skipped for its declared size. */
  onSkipped?: (path: string, size: number) => void;
  /** Told of each folder entry (folders hold no bytes and are not returned). */
  onDirectory?: (path: string) => void;
}

/** One file of an archive, already inflated. */
export interface ZipFile extends InputFile {
  readonly bytes: Uint8Array;
}

interface CentralEntry {
  rawName: string;
  flags: number;
  method: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

const EOCD = 0x06054b50;
const EOCD64 = 0x06064b50;
const EOCD64_LOCATOR = 0x07064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;
const INFLATE_SLICE = 16384;
/** Passes over all entries let a paced reader turn this often. */
const BREAK_EVERY = 256;

function corrupt(cause?: unknown): TransferError {
  return new TransferError("invalid-zip", "Invalid or corrupted ZIP archive.", cause ? { cause } : undefined);
}

class Reader {
  private readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  private check(at: number, n: number): void {
    if (at < 0 || at + n > this.bytes.byteLength) throw corrupt();
  }
  u16(at: number): number {
    this.check(at, 2);
    return this.view.getUint16(at, true);
  }
  u32(at: number): number {
    this.check(at, 4);
    return this.view.getUint32(at, true);
  }
  u64(at: number): number {
    const lo = this.u32(at);
    const hi = this.u32(at + 4);
    const value = hi * 2 ** 32 + lo;
    if (!Number.isSafeInteger(value)) throw corrupt();
    return value;
  }
  slice(at: number, n: number): Uint8Array {
    this.check(at, n);
    return this.bytes.subarray(at, at + n);
  }
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

function decodeName(raw: Uint8Array, flags: number): string {
  // Bit 11 promises UTF-8; many tools write UTF-8 without it, so try that first
  // and fall back to Latin-1 for old archives.
  try {
    return utf8.decode(raw);
  } catch {
    if (flags & 0x800) throw corrupt();
    let text = "";
    for (const b of raw) text += String.fromCharCode(b);
    return text;
  }
}

function findEnd(r: Reader): number {
  const len = r.bytes.byteLength;
  const stop = Math.max(0, len - 22 - 65535);
  for (let at = len - 22; at >= stop; at--) {
    if (r.bytes[at] === 0x50 && r.u32(at) === EOCD) return at;
  }
  throw corrupt();
}

function centralDirectory(r: Reader): { offset: number; end: number; declared: number } {
  const eocd = findEnd(r);
  let declared = r.u16(eocd + 10);
  let size = r.u32(eocd + 12);
  let offset = r.u32(eocd + 16);
  if (declared === 0xffff || size === 0xffffffff || offset === 0xffffffff) {
    const loc = eocd - 20;
    if (loc >= 0 && r.u32(loc) === EOCD64_LOCATOR) {
      const at = r.u64(loc + 8);
      if (r.u32(at) !== EOCD64) throw corrupt();
      declared = r.u64(at + 32);
      size = r.u64(at + 40);
      offset = r.u64(at + 48);
    }
  }
  if (offset + size > r.bytes.byteLength) throw corrupt();
  return { offset, end: offset + size, declared };
}

/** The central directory's entries into `entries`; gives a break (null) every `BREAK_EVERY` entries. */
function* readCentral(r: Reader, maxEntries: number, entries: CentralEntry[]): Generator<null> {
  const { offset, end, declared } = centralDirectory(r);
  if (declared > maxEntries) tooMany(maxEntries);
  let at = offset;
  while (at + 4 <= end && r.u32(at) === CENTRAL) {
    if (entries.length >= maxEntries) tooMany(maxEntries);
    const flags = r.u16(at + 8);
    const method = r.u16(at + 10);
    const crc = r.u32(at + 16);
    let compressedSize = r.u32(at + 20);
    let size = r.u32(at + 24);
    const nameLen = r.u16(at + 28);
    const extraLen = r.u16(at + 30);
    const commentLen = r.u16(at + 32);
    let localOffset = r.u32(at + 42);
    const rawName = decodeName(r.slice(at + 46, nameLen), flags);
    // ZIP64 sizes and offset live in extra field 0x0001, in this order, for
    // each value that is saturated in the fixed header.
    let x = at + 46 + nameLen;
    const xEnd = x + extraLen;
    while (x + 4 <= xEnd) {
      const id = r.u16(x);
      const n = r.u16(x + 2);
      if (id === 0x0001) {
        let p = x + 4;
        if (size === 0xffffffff) (size = r.u64(p)), (p += 8);
        if (compressedSize === 0xffffffff) (compressedSize = r.u64(p)), (p += 8);
        if (localOffset === 0xffffffff) localOffset = r.u64(p);
      }
      x += 4 + n;
    }
    entries.push({ rawName, flags, method, crc, compressedSize, size, localOffset });
    at = xEnd + commentLen;
    if (entries.length % BREAK_EVERY === 0) yield null;
  }
  if (entries.length === 0 && declared > 0) throw corrupt();
}

/** An entry whose bytes do not match the CRC-32 its archive records. */
export class ZipChecksumError extends TransferError {
  constructor(readonly path: string) {
    super("invalid-zip", `ZIP entry "${path}" does not match its checksum.`);
  }
}

function tooMany(limit: number): never {
  throw new TransferError("zip-too-many-entries", `ZIP archive exceeds the maximum of ${limit} entries.`);
}

function tooLarge(limit: number): never {
  throw new TransferError("zip-too-large", `ZIP archive exceeds the maximum uncompressed size of ${limit} bytes.`);
}

/**
 * The safe form of an entry name: "/" separators, no empty or "." segments.
 * Fails with `zip-slip` for a null character, an absolute path, a drive
 * letter or a ".." segment anywhere in the name.
 */
export function checkZipEntryPath(name: string): string {
  if (name.includes("\0")) throw new TransferError("zip-slip", `ZIP entry contains a null byte: ${name}`);
  const slashed = name.replace(/\\/g, "/");
  if (slashed.startsWith("/")) throw new TransferError("zip-slip", `ZIP entry has an absolute path: ${name}`);
  if (/^[A-Za-z]:/.test(slashed)) throw new TransferError("zip-slip", `ZIP entry contains a Windows drive letter: ${name}`);
  const segments = slashed.split("/");
  if (segments.includes("..")) throw new TransferError("zip-slip", `ZIP entry escapes archive root: ${name}`);
  return segments.filter((s) => s !== "" && s !== ".").join("/");
}

/** Folders and files that operating systems leave in archives and that are never content. */
export function isJunkPath(path: string): boolean {
  const segments = path.split("/");
  if (segments.slice(0, -1).includes("__MACOSX")) return true;
  const base = (segments[segments.length - 1] ?? "").toLowerCase();
  return base === ".ds_store" || base === "thumbs.db";
}

/** Inflates `data` under the size cap; `crc` receives the CRC-32 of the output. */
function inflateCapped(data: Uint8Array, budget: number, limit: number, crc: { value: number }): Uint8Array {
  const chunks: Uint8Array[] = [];
  let total = 0;
  const inflater = new Inflate((chunk) => {
    total += chunk.byteLength;
    if (total > budget) tooLarge(limit);
    crc.value = crc32Update(crc.value, chunk);
    chunks.push(chunk);
  });
  try {
    if (data.byteLength === 0) inflater.push(data, true);
    for (let at = 0; at < data.byteLength; at += INFLATE_SLICE) {
      inflater.push(data.subarray(at, at + INFLATE_SLICE), at + INFLATE_SLICE >= data.byteLength);
    }
  } catch (error) {
    if (error instanceof TransferError) throw error;
    throw corrupt(error);
  }
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) (out.set(c, at), (at += c.byteLength));
  return out;
}

/**
 * Entries this small (compressed) are first inflated straight into a buffer of their declared size:
 * the stream below costs every entry a window and a 128 KiB output buffer, which for thousands of
 * small notes is most of the reading and keeps the collector busy. Output beyond the declared size
 * is cut there, so an entry whose size lies (or that is damaged) fails its checksum and is read
 * again by the stream. The inflater still walks output it cuts, so that walk is bounded: each bit
 * of input yields at most 258 bytes, and entries take this path only while their worst case fits
 * a budget of eight times the archive's size cap.
 */
const DIRECT_MAX_COMPRESSED = 16384;
const DEFLATE_MAX_EXPANSION = 258 * 8;

/** `data` inflated into `size` bytes (a stream that ends short gives its own length), or null when it does not inflate so. */
function inflateDirect(data: Uint8Array, size: number, crc: { value: number }): Uint8Array | null {
  let out: Uint8Array;
  try {
    out = inflateSync(data, { out: new Uint8Array(size) });
  } catch {
    return null;
  }
  if (out.byteLength !== size) out = out.slice();
  crc.value = crc32(out);
  return out;
}

/**
 * The content files of an archive held in memory, in archive order, with a
 * break (null) now and then in the passes over the whole archive, where a
 * paced reader may turn. Every check of the whole archive runs before the
 * first file is given.
 */
function* zipEntries(bytes: Uint8Array, options: ZipReadOptions): Generator<ZipFile | null> {
  const maxEntries = options.maxEntries ?? ZIP_MAX_ENTRIES;
  const maxBytes = options.maxBytes ?? ZIP_MAX_BYTES;
  const r = new Reader(bytes);
  const central: CentralEntry[] = [];
  yield* readCentral(r, maxEntries, central);

  const accepted: { path: string; entry: CentralEntry }[] = [];
  for (let i = 0; i < central.length; i++) {
    const entry = central[i];
    const path = checkZipEntryPath(entry.rawName);
    const isDirectory = /[/\\]$/.test(entry.rawName) || path === "";
    if (isDirectory && path !== "" && !isJunkPath(`${path}/x`)) options.onDirectory?.(path);
    if (!isDirectory && !isJunkPath(path)) accepted.push({ path, entry });
    if ((i + 1) % BREAK_EVERY === 0) yield null;
  }

  let declared = 0;
  for (const { path, entry } of accepted) {
    if (entry.method !== 0 && entry.method !== 8) {
      throw new TransferError("invalid-zip", `Unsupported ZIP compression method (${entry.method}) for "${path}".`);
    }
    declared += entry.size;
    if (declared > maxBytes) tooLarge(maxBytes);
  }

  let total = 0;
  let directWork = maxBytes * 8;
  for (const { path, entry } of accepted) {
    if (options.maxFileBytes !== undefined && entry.size > options.maxFileBytes) {
      options.onSkipped?.(path, entry.size);
      continue;
    }
    if (entry.flags & 0x1) throw corrupt(); // encrypted entries cannot be read
    const at = entry.localOffset;
    if (r.u32(at) !== LOCAL) throw corrupt();
    const dataAt = at + 30 + r.u16(at + 26) + r.u16(at + 28);
    const data = r.slice(dataAt, entry.compressedSize);
    let out: Uint8Array;
    const crc = { value: 0 };
    if (entry.method === 0) {
      if (total + data.byteLength > maxBytes) tooLarge(maxBytes);
      crc.value = crc32(data);
      out = data.slice();
    } else if (data.byteLength <= DIRECT_MAX_COMPRESSED && entry.size <= maxBytes - total && data.byteLength * DEFLATE_MAX_EXPANSION <= directWork) {
      directWork -= data.byteLength * DEFLATE_MAX_EXPANSION;
      const direct = inflateDirect(data, entry.size, crc);
      if (direct && crc.value === entry.crc) out = direct;
      else {
        crc.value = 0;
        out = inflateCapped(data, maxBytes - total, maxBytes, crc);
      }
    } else {
      out = inflateCapped(data, maxBytes - total, maxBytes, crc);
    }
    if (crc.value !== entry.crc) throw new ZipChecksumError(path);
    total += out.byteLength;
    yield { ...inputFileFromBytes(path, out), bytes: out };
  }
}

/** Reads every content file of an archive held in memory, in archive order. */
export function readZipBytes(bytes: Uint8Array, options: ZipReadOptions = {}): ZipFile[] {
  const files: ZipFile[] = [];
  for (const file of zipEntries(bytes, options)) if (file) files.push(file);
  return files;
}

/** As `readZipBytes`, giving the event loop a turn after every 16 ms of reading. */
export async function readZipBytesPaced(bytes: Uint8Array, options: ZipReadOptions = {}): Promise<ZipFile[]> {
  const files: ZipFile[] = [];
  for (const file of zipEntries(bytes, options)) {
    if (file) files.push(file);
    await pace();
  }
  return files;
}

/** Reads an archive from a file or from bytes. */
export async function readZip(source: Blob | ArrayBuffer | Uint8Array, options?: ZipReadOptions): Promise<ZipFile[]> {
  const bytes =
    source instanceof Uint8Array
      ? source
      : source instanceof ArrayBuffer
        ? new Uint8Array(source)
        : new Uint8Array(await source.arrayBuffer());
  return readZipBytes(bytes, options);
}
