// Whether this system draws an emoji: drawn at 24px into a 32 by 32 canvas,
// it must be at most 36px wide and either show colour or differ from the
// drawing of a character no font has.

const SIZE = 32;
const NONCHARACTER = "\uFFFF";

interface Probe {
  ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
  missing: Uint8ClampedArray;
}

let probe: Probe | null | undefined;

function makeProbe(): Probe | null {
  try {
    let ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null = null;
    if (typeof OffscreenCanvas !== "undefined") ctx = new OffscreenCanvas(SIZE, SIZE).getContext("2d", { willReadFrequently: true });
    if (!ctx && typeof document !== "undefined") {
      const canvas = document.createElement("canvas");
      canvas.width = SIZE;
      canvas.height = SIZE;
      ctx = canvas.getContext("2d", { willReadFrequently: true });
    }
    if (!ctx || typeof ctx.getImageData !== "function") return null;
    ctx.font = '24px "Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji", sans-serif';
    ctx.textBaseline = "top";
    const missing = draw(ctx, NONCHARACTER);
    return missing ? { ctx, missing } : null;
  } catch {
    return null;
  }
}

function draw(ctx: Probe["ctx"], text: string): Uint8ClampedArray | null {
  ctx.clearRect(0, 0, SIZE, SIZE);
  ctx.fillStyle = "#000";
  ctx.fillText(text, 0, 4);
  const data = ctx.getImageData(0, 0, SIZE, SIZE)?.data;
  return data ? new Uint8ClampedArray(data) : null;
}

function hasColour(pixels: Uint8ClampedArray): boolean {
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i + 3] === 0) continue;
    const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
    if (Math.abs(r - g) > 16 || Math.abs(g - b) > 16 || Math.abs(r - b) > 16) return true;
  }
  return false;
}

function same(a: Uint8ClampedArray, b: Uint8ClampedArray): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

const cache = new Map<string, boolean>();

/** True when the emoji is drawn; also true where the page cannot draw to test it. */
export function isEmojiDrawable(emoji: string): boolean {
  const known = cache.get(emoji);
  if (known !== undefined) return known;
  if (probe === undefined) probe = makeProbe();
  let result = true;
  if (probe) {
    try {
      const width = probe.ctx.measureText(emoji).width;
      const pixels = draw(probe.ctx, emoji);
      result = width <= 36 && pixels !== null && (hasColour(pixels) || !same(pixels, probe.missing));
    } catch {
      result = true;
    }
  }
  cache.set(emoji, result);
  return result;
}
