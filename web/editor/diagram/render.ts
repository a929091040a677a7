// Drawing Mermaid-syntax diagrams: the renderer loads on first use, its SVG
// passes the safety check before it reaches the page, and errors become the
// text shown in its place. Used by code blocks and the canvas's diagram tools.
import { checkSvg } from "./svgSafety";
import { afterNextPaint } from "../views/afterPaint";

type Renderer = typeof import("pele");

let loading: Promise<Renderer> | null = null;

export function loadDiagramRenderer(): Promise<Renderer> {
  if (!loading)
    loading = afterNextPaint()
      .then(() => import("pele"))
      .catch((error) => {
        // A failed load is tried again on the next render.
        loading = null;
        throw error;
      });
  return loading;
}

export const EMPTY_DIAGRAM = "Type a Mermaid diagram";
export const REFUSED_DIAGRAM = "This diagram can't be shown";

export type DiagramResult =
  | { status: "empty"; text: string }
  | { status: "ready"; svg: SVGSVGElement }
  | { status: "error"; text: string }
  | { status: "refused"; text: string };

interface RendererError {
  message?: string;
  code?: string;
  line?: number;
  column?: number;
}

/** The text shown for a renderer error. */
export function diagramErrorText(error: unknown): string {
  const e = (error ?? {}) as RendererError;
  const message = typeof e.message === "string" && e.message !== "" ? e.message : String(error);
  if (e.code === "limit") return `This diagram is too large to show. ${message}`;
  const line = typeof e.line === "number" ? e.line : null;
  let text = message;
  if (line !== null && message.includes("\n")) text = message.trimEnd().split("\n").pop()!.trim();
  if (line !== null && line > 0) text = `Line ${line}, column ${e.column ?? 0}: ${text}`;
  return text;
}

let counter = 0;

/** A fresh prefix for one diagram's SVG ids. */
export function diagramIdPrefix(): string {
  return `qvm${(counter++).toString(36)}`;
}

/** Renders diagram source with links and images off and checks the SVG. */
export async function renderDiagram(code: string, idPrefix: string): Promise<DiagramResult> {
  if (code.trim() === "") return { status: "empty", text: EMPTY_DIAGRAM };
  let renderer: Renderer;
  try {
    renderer = await loadDiagramRenderer();
  } catch {
    return { status: "error", text: "The diagram renderer could not be loaded." };
  }
  let svg: string;
  try {
    svg = renderer.render(code, { idPrefix, links: false, images: false }).svg;
  } catch (error) {
    return { status: "error", text: diagramErrorText(error) };
  }
  const verdict = checkSvg(svg);
  if (!verdict.ok) {
    console.warn(`Diagram refused: ${verdict.reason}`);
    return { status: "refused", text: REFUSED_DIAGRAM };
  }
  return { status: "ready", svg: document.importNode(verdict.svg, true) };
}

/** Turns on the renderer's zoom (wheel or pinch, drag to pan) for a drawn diagram. */
export async function enableDiagramZoom(element: HTMLElement): Promise<{ destroy(): void }> {
  const renderer = await loadDiagramRenderer();
  return renderer.enableZoom(element, { always: true });
}
