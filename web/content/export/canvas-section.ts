// The canvas part of an exported page: its notes (other than the page
// note), pictures, media and labels, written after the body under
// "## Canvas notes".

import type * as Y from "yjs";
import { readCanvasElements, PAGE_NOTE_ID, type CanvasElement } from "@/canvas";
import { ownDocToTree } from "@/content/blocks/ydoc";
import { isEmptyPage } from "@/content/blocks/pageContent";
import type { JsonNode } from "@/content/blocks/types";

export interface CanvasPart {
  notes: JsonNode[];
  pictures: { src: string; alt: string }[];
  media: { src: string; name: string }[];
  labels: string[];
}

const byPlace = (a: CanvasElement, b: CanvasElement) => a.y - b.y || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** What a page's canvas holds for export; null when it holds nothing. */
export function readCanvasPart(doc: Y.Doc): CanvasPart | null {
  const elements = readCanvasElements(doc).slice().sort(byPlace);
  const part: CanvasPart = { notes: [], pictures: [], media: [], labels: [] };
  for (const e of elements) {
    switch (e.type) {
      case "note": {
        if (e.id === PAGE_NOTE_ID) break;
        if (!isEmptyPage(doc, e.field)) part.notes.push(ownDocToTree(doc, e.field));
        break;
      }
      case "image":
        part.pictures.push({ src: e.src, alt: e.alt });
        break;
      case "video":
      case "audio":
        part.media.push({ src: e.src, name: e.name });
        break;
      case "text":
      case "frame":
      case "shape":
      case "connector": {
        const label = (e.type === "text" ? e.text : e.type === "frame" ? e.title : e.label).trim();
        if (label) part.labels.push(label);
        break;
      }
    }
  }
  const empty = !part.notes.length && !part.pictures.length && !part.media.length && !part.labels.length;
  return empty ? null : part;
}

/** The section's Markdown; `noteMarkdown` writes a note's blocks, `href` gives a file reference's address (else null). */
export function canvasSectionMarkdown(part: CanvasPart, noteMarkdown: (tree: JsonNode) => string, href: (src: string) => string | null): string {
  const parts: string[] = [];
  for (const tree of part.notes) {
    const text = noteMarkdown(tree).trim();
    if (text) parts.push(text);
  }
  for (const p of part.pictures) parts.push(`![${p.alt}](${href(p.src) ?? p.src})`);
  if (part.media.length) parts.push(part.media.map((m) => `- [${m.name || "file"}](${href(m.src) ?? m.src})`).join("\n"));
  if (part.labels.length) parts.push(part.labels.map((l) => `- ${l.replace(/\r?\n/g, "\n  ")}`).join("\n"));
  return parts.length ? `## Canvas notes\n\n${parts.join("\n\n")}` : "";
}
