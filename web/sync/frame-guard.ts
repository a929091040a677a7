// The largest frame the socket sends, and the document name at a frame's start.
export const MAX_FRAME_BYTES = 8388608;

/** The LEB128-prefixed UTF-8 name that starts a frame; "" when malformed. */
export function frameDocName(frame: Uint8Array): string {
  let length = 0;
  let shift = 0;
  let at = 0;
  for (;;) {
    if (at >= frame.length || at >= 5) return "";
    const b = frame[at++];
    length += (b & 0x7f) * 2 ** shift;
    shift += 7;
    if (b < 0x80) break;
  }
  if (length === 0 || at + length > frame.length) return "";
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(frame.subarray(at, at + length));
  } catch {
    return "";
  }
}
