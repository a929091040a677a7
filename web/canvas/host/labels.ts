// Accessible labels of canvas elements.
import type { CanvasElement, ConnectorEnd, ShapeKind } from "../types";
import { isAttached, PAGE_NOTE_ID } from "../types";

export const SHAPE_NAMES: Record<ShapeKind, string> = {
  rect: "Rectangle",
  rounded: "Rounded rectangle",
  ellipse: "Ellipse",
  diamond: "Diamond",
  triangle: "Triangle",
};

function ownText(el: CanvasElement | undefined): string {
  if (!el) return "a point";
  switch (el.type) {
    case "text":
      return el.text || "Text";
    case "shape":
      return el.label || SHAPE_NAMES[el.shape];
    case "frame":
      return el.title || "Frame";
    default:
      return elementLabel(el, "", () => undefined);
  }
}

/** The label of an element; `pageTitle` names the page note, `get` finds connector ends. */
export function elementLabel(el: CanvasElement, pageTitle: string, get: (id: string) => CanvasElement | undefined): string {
  switch (el.type) {
    case "note":
      return el.id === PAGE_NOTE_ID ? `Note: ${pageTitle || "Untitled"}` : "Note";
    case "text":
      return `Text: ${el.text}`;
    case "shape":
      return el.label ? `${SHAPE_NAMES[el.shape]}: ${el.label}` : SHAPE_NAMES[el.shape];
    case "connector": {
      if (!el.label) return "Connector";
      const end = (e: ConnectorEnd) => (isAttached(e) ? ownText(get(e.id)) : "a point");
      return `Connector from ${end(el.from)} to ${end(el.to)}: ${el.label}`;
    }
    case "pen":
      return "Drawing";
    case "image":
      return el.alt ? `Image: ${el.alt}` : "Image";
    case "video":
      return el.name ? `Video: ${el.name}` : "Video";
    case "audio":
      return el.name ? `Audio: ${el.name}` : "Audio";
    case "frame":
      return el.title ? `Frame: ${el.title}` : "Frame";
  }
}
