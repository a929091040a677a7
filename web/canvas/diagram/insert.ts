// Inserting a Mermaid-syntax diagram as canvas elements through the diagram converter.
import type * as Y from "yjs";
import { checkSvg } from "@/editor/diagram/svgSafety";
import { insertCanvasElements } from "../writes/insert";
import { NO_MEASURES, type MeasuredSizes, type Point } from "../types";
import { convertDiagramOutput, type DiagramSkeleton } from "./convert";

type Converter = typeof import("@excalidraw/mermaid-to-excalidraw");

let loading: Promise<Converter> | null = null;

function loadConverter(): Promise<Converter> {
  if (!loading)
    loading = import("@excalidraw/mermaid-to-excalidraw").catch((error) => {
      // A failed load is tried again next time.
      loading = null;
      throw error;
    });
  return loading;
}

/** Where a diagram goes: the canvas document and what the caller can do for it. */
export interface DiagramCanvas {
  doc: Y.Doc;
  userId: string;
  readOnly: boolean;
  uploadImage?: (file: File) => Promise<string>;
  measured?: MeasuredSizes;
  undo?: { cut(): void } | null;
  /** Draws checked SVG text as PNG at the scale; the browser's drawing when not given. */
  rasterize?: (svg: string, size: { w: number; h: number }, scale: number) => Promise<Blob>;
}

export type DiagramInsertResult = { ok: true; ids: string[]; notice: string | null } | { ok: false; message: string };

export const CANNOT_CONVERT = "This diagram could not be converted.";
export const NOTHING_TO_INSERT = "There is nothing to insert.";
export const IMAGE_NOT_DRAWN = "The diagram image could not be drawn.";
export const READ_ONLY_CANVAS = "This canvas is read-only.";

/** The message of a converter failure: its last non-empty line, cut to 200 characters. */
export function conversionErrorText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : String(error ?? "");
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== "");
  const last = (lines.length ? lines[lines.length - 1] : text).trim();
  if (last === "") return CANNOT_CONVERT;
  return last.length > 200 ? `${last.slice(0, 200)}…` : last;
}

/** The diagram's kind: its first word after front matter and "%%" comment lines, lower-cased. */
export function diagramKind(text: string): string {
  let lines = text.replace(/\r\n?/g, "\n").split("\n");
  const firstUsed = lines.findIndex((l) => l.trim() !== "");
  if (firstUsed >= 0 && lines[firstUsed].trim() === "---") {
    const close = lines.findIndex((l, i) => i > firstUsed && l.trim() === "---");
    if (close > 0) lines = lines.slice(close + 1);
  }
  const line = lines.find((l) => l.trim() !== "" && !l.trim().startsWith("%%")) ?? "";
  const word = (line.trim().split(/[\s;]+/)[0] ?? "").toLowerCase();
  if (word === "flowchart" || word === "graph" || word === "flowchart-elk") return "flowchart";
  if (word === "statediagram" || word === "statediagram-v2") return "statediagram";
  return word;
}

const IMAGE_KIND_NAMES: Record<string, string> = {
  pie: "Pie charts",
  mindmap: "Mind maps",
  journey: "User journeys",
  gitgraph: "Git graphs",
  xychart: "XY charts",
  "xychart-beta": "XY charts",
  sankey: "Sankey diagrams",
  "sankey-beta": "Sankey diagrams",
  requirementdiagram: "Requirement diagrams",
  c4context: "C4 diagrams",
  block: "Block diagrams",
  "block-beta": "Block diagrams",
  packet: "Packet diagrams",
  "packet-beta": "Packet diagrams",
  architecture: "Architecture diagrams",
  "architecture-beta": "Architecture diagrams",
  kanban: "Kanban boards",
  radar: "Radar charts",
  "radar-beta": "Radar charts",
  treemap: "Treemaps",
  "treemap-beta": "Treemaps",
};

/** The notice after an insert: an image-only kind named, or the parts left out counted. */
export function diagramNotice(kind: string, allImages: boolean, skipped: number): string | null {
  if (allImages) {
    const name = IMAGE_KIND_NAMES[kind];
    return `${name ? `${name} are` : "This diagram type is"} inserted as an image.`;
  }
  if (skipped > 0)
    return `${skipped} ${skipped === 1 ? "part" : "parts"} of this diagram could not be converted and ${skipped === 1 ? "was" : "were"} left out.`;
  return null;
}

/** A data address's type and bytes; null when it is not one. */
function decodeDataUrl(url: string): { type: string; bytes: Uint8Array } | null {
  const m = /^data:([^;,]*)((?:;[^;,]*)*),(.*)$/s.exec(url);
  if (!m) return null;
  const type = m[1].trim().toLowerCase();
  try {
    if (/;base64/i.test(m[2])) {
      const bin = atob(m[3].replace(/\s+/g, ""));
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      return { type, bytes };
    }
    return { type, bytes: new TextEncoder().encode(decodeURIComponent(m[3])) };
  } catch {
    return null;
  }
}

/** An SVG's natural size from its width and height, else its view box, else 800 × 600. */
export function svgNaturalSize(svg: SVGSVGElement): { w: number; h: number } {
  const num = (v: string | null) => {
    const n = v ? Number.parseFloat(v) : NaN;
    return Number.isFinite(n) && n > 0 && !/%$/.test(v!.trim()) ? n : null;
  };
  let w = num(svg.getAttribute("width"));
  let h = num(svg.getAttribute("height"));
  const box = (svg.getAttribute("viewBox") ?? "").trim().split(/[\s,]+/).map(Number);
  if (box.length === 4 && box[2] > 0 && box[3] > 0) {
    if (w === null && h === null) [w, h] = [box[2], box[3]];
    else if (w === null) w = (h! * box[2]) / box[3];
    else if (h === null) h = (w * box[3]) / box[2];
  }
  return w !== null && h !== null ? { w, h } : { w: 800, h: 600 };
}

async function browserRasterize(svg: string, size: { w: number; h: number }, scale: number): Promise<Blob> {
  const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
  try {
    const img = new Image();
    img.decoding = "async";
    await new Promise<void>((resolve, reject) => {
      img.onload = () => resolve();
      img.onerror = () => reject(new Error("the image did not load"));
      img.src = url;
    });
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(size.w * scale));
    canvas.height = Math.max(1, Math.round(size.h * scale));
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no drawing context");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    return await new Promise<Blob>((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no image"))), "image/png"));
  } finally {
    URL.revokeObjectURL(url);
  }
}

interface ConverterFile {
  mimeType?: unknown;
  dataURL?: unknown;
}

/** Uploads the answer's diagram images as PNG; answers file id to blob reference, or an error text. */
async function uploadDiagramImages(canvas: DiagramCanvas, files: Record<string, ConverterFile>): Promise<Map<string, string> | string> {
  const out = new Map<string, string>();
  for (const [fileId, file] of Object.entries(files)) {
    if (!file || typeof file.dataURL !== "string" || typeof file.mimeType !== "string") continue;
    const data = decodeDataUrl(file.dataURL);
    if (!data || data.type !== file.mimeType.toLowerCase()) continue;
    let png: Blob;
    if (data.type === "image/png") png = new Blob([data.bytes as BlobPart], { type: "image/png" });
    else if (data.type === "image/svg+xml") {
      const text = new TextDecoder().decode(data.bytes);
      const verdict = checkSvg(text);
      if (!verdict.ok) continue;
      const size = svgNaturalSize(verdict.svg);
      const scale = Math.min(2, 2400 / Math.max(size.w, size.h));
      try {
        png = await (canvas.rasterize ?? browserRasterize)(text, size, scale);
      } catch {
        return IMAGE_NOT_DRAWN;
      }
    } else continue;
    if (!canvas.uploadImage) continue;
    try {
      out.set(fileId, await canvas.uploadImage(new File([png], "diagram.png", { type: "image/png" })));
    } catch {
      // Left out; counted as a skipped part.
    }
  }
  return out;
}

/**
 * Converts Mermaid text and inserts the result at the point (its centre, or
 * its top-left corner) as one undo step. Answers the new ids and the notice to
 * show, or the reason nothing was inserted.
 */
export async function insertMermaidDiagram(
  canvas: DiagramCanvas,
  text: string,
  point: Point,
  origin: "top-left" | "center" = "center",
): Promise<DiagramInsertResult> {
  if (canvas.readOnly) return { ok: false, message: READ_ONLY_CANVAS };
  let answer: { elements?: unknown; files?: unknown };
  try {
    const converter = await loadConverter();
    answer = (await converter.parseMermaidToExcalidraw(text, { elbow: true })) as typeof answer;
  } catch (error) {
    return { ok: false, message: conversionErrorText(error) };
  }
  if (!answer || !Array.isArray(answer.elements)) return { ok: false, message: CANNOT_CONVERT };
  const files = answer.files && typeof answer.files === "object" ? (answer.files as Record<string, ConverterFile>) : {};
  const images = await uploadDiagramImages(canvas, files);
  if (typeof images === "string") return { ok: false, message: images };
  const kind = diagramKind(text);
  const converted = convertDiagramOutput(answer.elements as DiagramSkeleton[], point, { images, origin, kind });
  if (converted.elements.length === 0) return { ok: false, message: NOTHING_TO_INSERT };
  canvas.undo?.cut();
  const ids = insertCanvasElements(canvas.doc, converted.elements, canvas.userId, canvas.measured ?? NO_MEASURES);
  canvas.undo?.cut();
  const allImages = converted.elements.every((e) => e.type === "image");
  return { ok: true, ids, notice: diagramNotice(kind, allImages, converted.skipped) };
}
