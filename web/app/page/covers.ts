// Page covers: the gallery and how a cover fills its box.
import type { Cover } from "@/content/index-doc";

export interface GalleryCover {
  id: string;
  label: string;
  fill: string;
}

export const GALLERY_COVERS: readonly GalleryCover[] = [
  { id: "solid-orange", label: "Orange", fill: "#ffd19a" },
  { id: "solid-yellow", label: "Yellow", fill: "#fbe577" },
  { id: "solid-green", label: "Green", fill: "#c9e8ca" },
  { id: "solid-blue", label: "Blue", fill: "#c2e5ff" },
  { id: "solid-purple", label: "Purple", fill: "#ead5f9" },
  { id: "solid-pink", label: "Pink", fill: "#f6cee7" },
  { id: "gradient-dawn", label: "Dawn", fill: "linear-gradient(120deg, #ffd8a8 0%, #f9b4c8 55%, #c9b6f2 100%)" },
  { id: "gradient-lagoon", label: "Lagoon", fill: "linear-gradient(120deg, #a8e6cf 0%, #7fc8e8 55%, #8fa8f0 100%)" },
  { id: "gradient-dusk", label: "Dusk", fill: "linear-gradient(135deg, #5b6bd6 0%, #9a62c9 55%, #e87fa6 100%)" },
  { id: "gradient-meadow", label: "Meadow", fill: "linear-gradient(120deg, #e4f0a8 0%, #a7dba0 55%, #6fbf9f 100%)" },
  { id: "gradient-ember", label: "Ember", fill: "linear-gradient(120deg, #ffe29a 0%, #ffab76 55%, #f0707a 100%)" },
  { id: "gradient-slate", label: "Slate", fill: "linear-gradient(135deg, #cfd6e4 0%, #9aa7c4 55%, #6b7a9c 100%)" },
];

export function galleryCover(id: string): GalleryCover | null {
  return GALLERY_COVERS.find((c) => c.id === id) ?? null;
}

/** A newly picked cover is centred vertically. */
export function newCover(kind: Cover["kind"], value: string): Cover {
  return { kind, value, positionY: 50 };
}

/** The message for an address that is not an https image link, or null when it is one. */
export function coverLinkError(text: string): string | null {
  try {
    const url = new URL(text.trim());
    if (url.protocol === "https:" && url.hostname) return null;
  } catch {
    // Not an address at all.
  }
  return "Enter an image link that starts with https://";
}

/** The vertical focus after a drag of `dy` px over an image that overflows the banner by `overflow` px. */
export function repositionY(startY: number, dy: number, overflow: number): number {
  if (!(overflow > 0)) return startY;
  return Math.min(100, Math.max(0, startY - (dy / overflow) * 100));
}
