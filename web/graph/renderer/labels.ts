// Node labels: cut to a length, word-wrapped to two lines, and faded in as
// nodes spread apart on screen. Also the wheel's zoom factor.

export const LABEL_MAX_CHARS = 64;
export const LABEL_SIZE = 12;
export const LABEL_LINES = 2;
const WRAP_WIDTH = 200;
const WRAP_CACHE_LIMIT = 20000;

/** Labels longer than 64 characters keep 63 and "…". */
export function cutLabel(text: string): string {
  const chars = Array.from(text);
  return chars.length > LABEL_MAX_CHARS ? `${chars.slice(0, LABEL_MAX_CHARS - 1).join("")}…` : text;
}

/** Line height of a label drawn at `size`. */
export const lineHeight = (size: number) => (15 * size) / 12;

/** The width a label wraps within at `size`. */
export const wrapWidth = (size: number) => (WRAP_WIDTH * size) / LABEL_SIZE;

/**
 * The label in at most two lines within `maxWidth`: words that don't fit move
 * to the next line, a word too long for a line is broken, and the last line
 * ends in "…" when text remains.
 */
export function wrapLabel(text: string, maxWidth: number, measure: (s: string) => number): string[] {
  const words = text.split(/\s+/).filter(Boolean);
  const lines: string[] = [];
  let line = "";
  let i = 0;
  while (i < words.length && lines.length < LABEL_LINES) {
    const word = words[i];
    const candidate = line ? `${line} ${word}` : word;
    if (measure(candidate) <= maxWidth) {
      line = candidate;
      i++;
    } else if (line) {
      lines.push(line);
      line = "";
    } else {
      // A word longer than a line: keep as many characters as fit.
      const chars = Array.from(word);
      let n = 1;
      while (n < chars.length && measure(chars.slice(0, n + 1).join("")) <= maxWidth) n++;
      lines.push(chars.slice(0, n).join(""));
      if (n >= chars.length) i++;
      else words[i] = chars.slice(n).join("");
    }
  }
  if (line) lines.push(line);
  if (i < words.length && lines.length > 0) {
    let last = lines[lines.length - 1];
    while (last && measure(`${last}…`) > maxWidth) last = Array.from(last).slice(0, -1).join("");
    lines[lines.length - 1] = `${last.trimEnd()}…`;
  }
  return lines;
}

/** Wrapped layouts by font, width and text; forgets everything at 20000 entries. */
export class WrapCache {
  private readonly map = new Map<string, string[]>();
  get(text: string, size: number, font: string, measure: (s: string) => number): string[] {
    const key = `${font}\u0000${size}\u0000${text}`;
    const hit = this.map.get(key);
    if (hit) return hit;
    if (this.map.size >= WRAP_CACHE_LIMIT) this.map.clear();
    const lines = wrapLabel(text, wrapWidth(size), measure);
    this.map.set(key, lines);
    return lines;
  }
  get size() {
    return this.map.size;
  }
}

const smoothstep = (t: number) => {
  const x = Math.min(1, Math.max(0, t));
  return x * x * (3 - 2 * x);
};

/** Label opacity and scale for a node spacing of `d` screen pixels. */
export function labelFade(d: number): { opacity: number; scale: number } {
  const opacity = smoothstep((d - 30) / 30);
  return { opacity, scale: 0.7 + 0.3 * opacity };
}

/**
 * The median distance from each sampled point (up to 400) to its nearest
 * other point, found on a grid. Infinity with fewer than two points.
 */
export function medianSpacing(xs: ArrayLike<number>, ys: ArrayLike<number>, sample = 400): number {
  const n = xs.length;
  if (n < 2) return Infinity;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < n; i++) {
    minX = Math.min(minX, xs[i]);
    maxX = Math.max(maxX, xs[i]);
    minY = Math.min(minY, ys[i]);
    maxY = Math.max(maxY, ys[i]);
  }
  const extent = Math.max(maxX - minX, maxY - minY, 1e-9);
  const cell = extent / Math.max(1, Math.sqrt(n));
  const cells = new Map<string, number[]>();
  const key = (cx: number, cy: number) => `${cx},${cy}`;
  for (let i = 0; i < n; i++) {
    const k = key(Math.floor((xs[i] - minX) / cell), Math.floor((ys[i] - minY) / cell));
    const list = cells.get(k);
    if (list) list.push(i);
    else cells.set(k, [i]);
  }
  const step = Math.max(1, Math.floor(n / sample));
  const found: number[] = [];
  for (let i = 0; i < n; i += step) {
    const cx = Math.floor((xs[i] - minX) / cell);
    const cy = Math.floor((ys[i] - minY) / cell);
    let best = Infinity;
    for (let r = 1; r <= 3 && best === Infinity; r++) {
      for (let dx = -r; dx <= r; dx++)
        for (let dy = -r; dy <= r; dy++) {
          for (const j of cells.get(key(cx + dx, cy + dy)) ?? []) {
            if (j === i) continue;
            best = Math.min(best, Math.hypot(xs[i] - xs[j], ys[i] - ys[j]));
          }
        }
    }
    if (best !== Infinity) found.push(best);
  }
  if (found.length === 0) return extent;
  found.sort((a, b) => a - b);
  return found[Math.floor(found.length / 2)];
}

/** The camera factor of one wheel event: above 1 zooms out. */
export function wheelFactor(event: { deltaY: number; deltaMode: number; ctrlKey: boolean }): number {
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
  const delta = Math.max(-100, Math.min(100, event.deltaY * unit));
  return Math.exp(delta * (event.ctrlKey ? 0.01 : 0.0015));
}
