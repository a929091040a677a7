// Mapping diagram colours (CSS colour text) to the canvas palette by hue family.
import type { PaletteColor } from "../types";

interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const NAMED: Record<string, string> = {
  black: "#000000",
  white: "#ffffff",
  gray: "#808080",
  grey: "#808080",
  red: "#ff0000",
  orange: "#ffa500",
  yellow: "#ffff00",
  green: "#008000",
  lime: "#00ff00",
  blue: "#0000ff",
  cyan: "#00ffff",
  purple: "#800080",
  pink: "#ffc0cb",
  brown: "#a52a2a",
};

function parseHex(hex: string): Rgba | null {
  if (!/^[0-9a-f]+$/.test(hex) || ![3, 4, 6, 8].includes(hex.length)) return null;
  const full = hex.length <= 4 ? [...hex].map((c) => c + c).join("") : hex;
  const part = (i: number) => Number.parseInt(full.slice(i * 2, i * 2 + 2), 16);
  return { r: part(0), g: part(1), b: part(2), a: full.length === 8 ? part(3) / 255 : 1 };
}

function parseChannel(text: string): number | null {
  const m = /^(-?\d*\.?\d+)(%?)$/.exec(text);
  if (!m) return null;
  const v = Number(m[1]);
  return Math.min(255, Math.max(0, m[2] ? (v * 255) / 100 : v));
}

function parseAlpha(text: string): number | null {
  const m = /^(-?\d*\.?\d+)(%?)$/.exec(text);
  if (!m) return null;
  const v = Number(m[1]);
  return Math.min(1, Math.max(0, m[2] ? v / 100 : v));
}

/** CSS colour text as channels 0..255 and alpha 0..1; null when it does not parse. */
export function parseDiagramColor(input: string): Rgba | null {
  const text = input.trim().toLowerCase();
  if (text === "transparent" || text === "none") return { r: 0, g: 0, b: 0, a: 0 };
  if (NAMED[text]) return parseHex(NAMED[text].slice(1));
  if (text.startsWith("#")) return parseHex(text.slice(1));
  const fn = /^rgba?\((.*)\)$/.exec(text);
  if (!fn) return null;
  const parts = fn[1].split(/[\s,/]+/).filter((p) => p !== "");
  if (parts.length !== 3 && parts.length !== 4) return null;
  const [r, g, b] = parts.slice(0, 3).map(parseChannel);
  const a = parts.length === 4 ? parseAlpha(parts[3]) : 1;
  if (r === null || g === null || b === null || a === null) return null;
  return { r, g, b, a };
}

function toHsl({ r, g, b }: Rgba): { h: number; s: number; l: number } {
  const [rr, gg, bb] = [r / 255, g / 255, b / 255];
  const max = Math.max(rr, gg, bb);
  const min = Math.min(rr, gg, bb);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return { h: 0, s: 0, l };
  const s = d / (1 - Math.abs(2 * l - 1));
  let h: number;
  if (max === rr) h = ((gg - bb) / d) % 6;
  else if (max === gg) h = (bb - rr) / d + 2;
  else h = (rr - gg) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return { h, s, l };
}

const HUES: readonly [PaletteColor, number][] = [
  ["red", 4],
  ["orange", 28],
  ["yellow", 48],
  ["green", 130],
  ["blue", 215],
  ["purple", 275],
  ["pink", 330],
];

function family(h: number, l: number): PaletteColor {
  if (h >= 12 && h < 50 && l < 0.38) return "brown";
  let best: PaletteColor = "red";
  let bestDistance = Infinity;
  for (const [name, hue] of HUES) {
    const d = Math.min(Math.abs(h - hue), 360 - Math.abs(h - hue));
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  return best;
}

/** A diagram's stroke colour as a palette colour. */
export function diagramStrokeColor(text: string | null | undefined): PaletteColor {
  const c = typeof text === "string" ? parseDiagramColor(text) : null;
  if (!c || c.a < 0.1) return "default";
  const { h, s, l } = toHsl(c);
  if (s < 0.12 || l < 0.1 || l > 0.92) return "default";
  return family(h, l);
}

/** A diagram's fill colour as a palette fill. */
export function diagramFillColor(text: string | null | undefined): "none" | PaletteColor {
  const c = typeof text === "string" ? parseDiagramColor(text) : null;
  if (!c || c.a < 0.1) return "none";
  const { h, s, l } = toHsl(c);
  if (s < 0.12) return l >= 0.82 ? "default" : "gray";
  if (l > 0.96 || (l >= 0.9 && s < 0.25)) return "default";
  return family(h, l);
}
