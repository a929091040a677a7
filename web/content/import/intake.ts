// Reading the chosen files for import: archives expanded under one shared
// budget, paths made safe and unique, junk dropped, sorted by path.

import { readZipBytesPaced, isJunkPath, ZIP_MAX_BYTES, ZIP_MAX_ENTRIES } from "@/content/transfer/zip-read";
import type { InputFile } from "@/content/transfer/input-file";
import { pace } from "@/content/transfer/pace";
import type { ImportWarning } from "./types";

/** A single file is stored only up to 50 MiB. */
export const IMPORT_FILE_LIMIT = 52428800;

export interface IntakeOptions {
  /** Archives inside the inputs that are expanded too (Notion's nested exports). */
  nestedArchive?: (path: string, siblings: readonly string[]) => boolean;
}

export interface Intake {
  files: InputFile[];
  /** Folders the archives hold, empty ones included. */
  folders: string[];
  warnings: ImportWarning[];
  /** The stem of the one archive given as input, if so. */
  archiveStem: string | null;
}

const isZip = (path: string) => /\.zip$/i.test(path);
const stemOf = (path: string) => {
  const base = path.slice(path.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
};

/** The safe form of a path, or null when it must be dropped. */
export function normalizeImportPath(path: string): string | null {
  if (path.includes("\0")) return null;
  const segments = path.replace(/\\/g, "/").split("/").filter((s) => s !== "" && s !== ".");
  if (segments.length === 0 || segments.includes("..")) return null;
  return segments.join("/");
}

export function oversizedWarning(path: string, size: number): ImportWarning {
  return {
    code: "oversized-file",
    message: `Skipped "${path}" (${size} bytes exceeds the ${IMPORT_FILE_LIMIT}-byte limit).`,
    path,
  };
}

/** Expands archives and cleans the file list. */
export async function intakeFiles(inputs: readonly InputFile[], options: IntakeOptions = {}): Promise<Intake> {
  const warnings: ImportWarning[] = [];
  const folderSet = new Set<string>();
  // Every archive read by one import draws on the same allowance, nested ones too.
  const budget = { entries: ZIP_MAX_ENTRIES, bytes: ZIP_MAX_BYTES };
  const zips = inputs.filter((f) => isZip(f.path));
  const archiveStem = zips.length === 1 && inputs.length === 1 ? stemOf(zips[0].path) : null;

  const expand = async (file: InputFile, prefix: string): Promise<InputFile[]> => {
    const bytes = await file.read();
    const entries = await readZipBytesPaced(bytes, {
      maxEntries: budget.entries,
      maxBytes: budget.bytes,
      maxFileBytes: IMPORT_FILE_LIMIT,
      onSkipped: (path, size) => warnings.push(oversizedWarning(prefix + path, size)),
      onDirectory: (path) => folderSet.add(prefix + path),
    });
    budget.entries -= entries.length;
    budget.bytes -= entries.reduce((n, e) => n + e.bytes.byteLength, 0);
    const out: InputFile[] = entries.map((e) => ({ ...e, path: prefix + e.path }));
    const nested = options.nestedArchive;
    if (!nested) return out;
    const paths = out.map((f) => f.path);
    const result: InputFile[] = [];
    for (const f of out) {
      if (isZip(f.path) && nested(f.path, paths)) result.push(...(await expand(f, dirPrefix(f.path))));
      else result.push(f);
    }
    return result;
  };

  const gathered: InputFile[] = [];
  for (const input of inputs) {
    if (isZip(input.path)) gathered.push(...(await expand(input, "")));
    else gathered.push(input);
  }

  const seen = new Map<string, string>();
  const files: InputFile[] = [];
  for (const f of gathered) {
    const path = normalizeImportPath(f.path);
    if (path === null || isJunkPath(path)) continue;
    const key = path.toLowerCase();
    const first = seen.get(key);
    if (first !== undefined) {
      warnings.push({ code: "skipped-file", message: `Skipped "${path}": it repeats "${first}" in another letter case.`, path });
      continue;
    }
    seen.set(key, path);
    files.push(path === f.path ? f : { path, size: f.size, read: () => f.read() });
    await pace();
  }
  files.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  const folders = [...folderSet].map(normalizeImportPath).filter((p): p is string => p !== null).sort();
  // A picked folder, or an archive of one folder named like the archive: read that folder's contents.
  const top = sharedTop(files.map((f) => f.path).concat(folders));
  const picked = zips.length === 0 && top !== null;
  await pace();
  if (top !== null && (picked || (archiveStem !== null && top === archiveStem))) {
    const cut = (p: string) => p.slice(top.length + 1);
    return {
      files: files.map((f) => ({ path: cut(f.path), size: f.size, read: () => f.read() })),
      folders: folders.filter((p) => p !== top).map(cut),
      warnings,
      archiveStem,
    };
  }
  return { files, folders, warnings, archiveStem };
}

const dirPrefix = (path: string) => {
  const at = path.lastIndexOf("/");
  return at < 0 ? "" : path.slice(0, at + 1);
};

/** The first folder every path lies in (an empty folder entry may be that folder itself), or null. */
function sharedTop(paths: readonly string[]): string | null {
  if (paths.length === 0) return null;
  const first = paths[0].split("/")[0];
  const inside = (p: string) => p.startsWith(`${first}/`);
  return paths.every((p) => p === first || inside(p)) && paths.some(inside) ? first : null;
}

/** The top folder a picked folder's files share, for the suggested name. */
export function commonFolder(inputs: readonly InputFile[]): string | null {
  if (inputs.length === 0) return null;
  const first = inputs[0].path.replace(/\\/g, "/").split("/")[0];
  return inputs.every((f) => f.path.replace(/\\/g, "/").startsWith(`${first}/`)) ? first : null;
}
