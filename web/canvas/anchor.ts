// Addresses of canvas elements inside a page: "canvas:" element id, plus
// ":" block id for a block of a note. Used in links, search rows and the
// page address's hash.

export interface CanvasAnchor {
  elementId: string;
  blockId: string | null;
}

export function canvasAnchor({ elementId, blockId }: { elementId: string; blockId?: string | null }): string {
  return blockId ? `canvas:${elementId}:${blockId}` : `canvas:${elementId}`;
}

/** Reads an anchor, with or without a leading "#"; nothing when the text is not one. */
export function parseCanvasAnchor(text: string): CanvasAnchor | undefined {
  const m = /^#?canvas:([^:]+)(?::(.+))?$/.exec(text);
  if (!m) return undefined;
  try {
    return { elementId: decodeURIComponent(m[1]), blockId: m[2] ? decodeURIComponent(m[2]) : null };
  } catch {
    return undefined;
  }
}
