// A file handed to import: its path inside the chosen folder or archive,
// its size and a way to read its bytes.

export interface InputFile {
  /** Relative, "/"-separated, without a leading "/". */
  readonly path: string;
  readonly size: number;
  read(): Promise<Uint8Array>;
}

/** An input file over bytes already in memory. */
export function inputFileFromBytes(path: string, bytes: Uint8Array): InputFile {
  return { path, size: bytes.byteLength, read: async () => bytes };
}

/** An input file over a browser file; `path` defaults to its folder-relative path, else its name. */
export function inputFileFromBlob(file: Blob & { name?: string; webkitRelativePath?: string }, path?: string): InputFile {
  const name = path ?? (file.webkitRelativePath || file.name || "file");
  return {
    path: name.replace(/\\/g, "/").replace(/^\/+/, ""),
    size: file.size,
    read: async () => new Uint8Array(await file.arrayBuffer()),
  };
}
