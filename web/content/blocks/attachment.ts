// Attachment names and sources arriving from outside the editor.

const BLOB_REF = /^e?blob:[0-9a-f]{64}$/;
// C0 and C1 controls, DEL, and the bidirectional marks, embeddings and isolates.
const UNSAFE_CHARS = /[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
export const MAX_ATTACHMENT_NAME = 255;

export function isBlobRef(value: unknown): boolean {
  return typeof value === "string" && BLOB_REF.test(value);
}

/** A file name safe to show: controls removed, trimmed, at most 255 code points, "file" when empty. */
export function cleanAttachmentName(name: unknown): string {
  const text = typeof name === "string" ? name : "";
  const cleaned = Array.from(text.replace(UNSAFE_CHARS, "").trim()).slice(0, MAX_ATTACHMENT_NAME).join("").trim();
  return cleaned === "" ? "file" : cleaned;
}

/** The source when it is a blob reference, else the empty text. */
export function cleanAttachmentSrc(src: unknown): string {
  return isBlobRef(src) ? (src as string) : "";
}
