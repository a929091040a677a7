// The text an element carries on itself: a text's words, a shape's or
// connector's label, a frame's title, an image's alt text, a media file's
// name. Notes keep their text in their own document field and give "" here.
import type { CanvasElement } from "./types";

export function ownText(el: CanvasElement): string {
  switch (el.type) {
    case "text":
      return el.text;
    case "shape":
    case "connector":
      return el.label;
    case "frame":
      return el.title;
    case "image":
      return el.alt;
    case "video":
    case "audio":
      return el.name;
    default:
      return "";
  }
}
