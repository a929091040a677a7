// Where the viewer's images come from: a stored file ("blob:" and its hash),
// a web address, or nothing it can show.

const STORED = /^blob:([0-9a-f]{64})$/;

/** The hash of a stored file reference, or null. */
export function storedHash(src: string): string | null {
  return STORED.exec(src)?.[1] ?? null;
}

export function isWebAddress(src: string): boolean {
  try {
    const url = new URL(src);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

export interface BlobReader {
  getBlob?(hash: string): Promise<Blob | null>;
}

/**
 * The local address to show `src` at: an object address for a stored file,
 * the address itself for the web, null when it cannot be shown. The caller
 * revokes object addresses with `release`.
 */
export async function resolveImageSource(src: string, store: BlobReader | null): Promise<{ url: string; release(): void } | null> {
  const hash = storedHash(src);
  if (hash) {
    const blob = store?.getBlob ? await store.getBlob(hash).catch(() => null) : null;
    if (!blob) return null;
    const url = URL.createObjectURL(blob);
    return { url, release: () => URL.revokeObjectURL(url) };
  }
  if (isWebAddress(src)) return { url: src, release: () => {} };
  return null;
}

const SIGNATURES: { ext: string; mime: string; test(b: Uint8Array): boolean }[] = [
  { ext: "png", mime: "image/png", test: (b) => b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47 },
  { ext: "jpg", mime: "image/jpeg", test: (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  { ext: "gif", mime: "image/gif", test: (b) => b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38 },
  {
    ext: "webp",
    mime: "image/webp",
    test: (b) => ascii(b, 0, 4) === "RIFF" && ascii(b, 8, 12) === "WEBP",
  },
  {
    ext: "avif",
    mime: "image/avif",
    test: (b) => ascii(b, 4, 8) === "ftyp" && (ascii(b, 8, 12) === "avif" || ascii(b, 8, 12) === "avis"),
  },
];

function ascii(b: Uint8Array, from: number, to: number): string {
  return String.fromCharCode(...b.subarray(from, to));
}

/** The picture type of the first bytes of a file, or null when it is not one the viewer saves. */
export function sniffImage(head: Uint8Array): { ext: string; mime: string } | null {
  const hit = SIGNATURES.find((s) => s.test(head));
  return hit ? { ext: hit.ext, mime: hit.mime } : null;
}

/** The file name for saving an image: its alt text cleaned, or "image", plus the extension. */
export function imageFileName(alt: string, ext: string): string {
  let base = (alt ?? "").replace(/[/\\:]/g, "");
  base = base.replace(/\.[A-Za-z0-9]{1,5}$/, "");
  // eslint-disable-next-line no-control-regex
  base = base.replace(/[\u0000-\u001f\u007f<>"|?*]/g, "").replace(/\s+/g, " ").trim().replace(/^\.+/, "");
  return `${base || "image"}.${ext}`;
}
