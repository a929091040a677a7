// Order keys per drawing layer: frames below, everything else above.
import { keyBetween } from "@/content/order";
import type { CanvasElement } from "./types";

export type Layer = "frames" | "others";

export const layerOf = (el: { type: string }): Layer => (el.type === "frame" ? "frames" : "others");

/** Hands out keys after the greatest key of each layer, stacking upwards. */
export class LayerKeys {
  private readonly top: Record<Layer, string | null> = { frames: null, others: null };

  constructor(elements: Iterable<CanvasElement>) {
    for (const el of elements) {
      const l = layerOf(el);
      const cur = this.top[l];
      if (cur === null || el.z > cur) this.top[l] = el.z;
    }
  }

  next(layer: Layer): string {
    const key = keyBetween(this.top[layer], null);
    this.top[layer] = key;
    return key;
  }
}
