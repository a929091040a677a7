// File and folder names for exported files: accepted by every operating
// system and unique, ignoring case, within one archive.

export const MAX_FILE_NAME = 100;

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length <= max ? text : chars.slice(0, max).join("");
}

function trimDotsAndSpaces(text: string): string {
  return text.replace(/^[.\s]+|[.\s]+$/g, "");
}

function trimTrailing(text: string): string {
  return text.replace(/[.\s]+$/, "");
}

/** A name every system accepts, at most 100 characters; `fallback` (default "Untitled") when nothing is left. */
export function cleanFileName(name: string, fallback = "Untitled"): string {
  // eslint-disable-next-line no-control-regex
  let out = name.replace(/[\u0000-\u001f\u007f-\u009f/\\:*?"<>|]/g, "-");
  out = trimTrailing(cut(trimDotsAndSpaces(out), MAX_FILE_NAME));
  if (out === "") out = fallback;
  const stem = out.split(".")[0];
  if (RESERVED.test(stem)) out = cut(`_${out}`, MAX_FILE_NAME);
  return out;
}

function joinPath(folder: string, name: string): string {
  return folder === "" ? name : `${folder}/${name}`;
}

function numbered(name: string, n: number): string {
  if (n === 1) return name;
  const suffix = ` (${n})`;
  const room = MAX_FILE_NAME - suffix.length;
  return `${trimTrailing(cut(name, room)) || cut(name, room)}${suffix}`;
}

/**
 * Hands out names that are unique, ignoring case, within one archive.
 * Names are cleaned first; folders are "/"-separated paths ("" for the top).
 */
export class UniqueNames {
  private readonly taken = new Set<string>();

  private free(path: string): boolean {
    return !this.taken.has(path.toLowerCase());
  }

  private take(path: string): void {
    this.taken.add(path.toLowerCase());
  }

  /** Marks a path as used without naming anything (for example a reserved folder). */
  reserve(path: string): void {
    this.take(path);
  }

  /** A unique "name.ext" (or "name (2).ext" and so on) in the folder; returns the file name. */
  file(folder: string, name: string, extension = "", fallback?: string): string {
    const clean = cleanFileName(name, fallback);
    for (let n = 1; ; n++) {
      const candidate = numbered(clean, n) + extension;
      if (this.free(joinPath(folder, candidate))) {
        this.take(joinPath(folder, candidate));
        return candidate;
      }
    }
  }

  /** A file (Markdown unless told) and a folder of the same name, both free; returns the shared name. */
  fileWithFolder(folder: string, name: string, fallback?: string, extension = ".md"): string {
    const clean = cleanFileName(name, fallback);
    for (let n = 1; ; n++) {
      const candidate = numbered(clean, n);
      const file = joinPath(folder, `${candidate}${extension}`);
      const dir = joinPath(folder, candidate);
      if (this.free(file) && this.free(dir)) {
        this.take(file);
        this.take(dir);
        return candidate;
      }
    }
  }
}
