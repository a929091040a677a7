// The emoji catalogue of the icon picker and the editor's emoji completion:
// labels, tags, shortcodes, categories, order and skin variants, limited to
// the emoji this system can draw.

import type { Emoji, ShortcodesDataset } from "emojibase";
import { isEmojiDrawable } from "./emoji-support";

export const EMOJI_CATEGORIES = ["People", "Nature", "Food", "Activity", "Travel", "Objects", "Symbols", "Flags"] as const;
export type EmojiCategory = (typeof EMOJI_CATEGORIES)[number];

// Emojibase group numbers; group 2 (skin tone and hair components) is not offered.
const GROUP_CATEGORY: Record<number, EmojiCategory> = {
  0: "People",
  1: "People",
  3: "Nature",
  4: "Food",
  5: "Travel",
  6: "Activity",
  7: "Objects",
  8: "Symbols",
  9: "Flags",
};

export interface EmojiEntry {
  emoji: string;
  label: string;
  category: EmojiCategory;
  order: number;
  shortcodes: string[];
  /** Label, tags and shortcodes in lower case, "_", ":" and "-" read as blanks. */
  search: string;
  /** The variants for skin tones 1 to 5 (index 0 is tone 1), when the emoji has them. */
  tones?: string[];
}

export interface EmojiCatalogue {
  entries: EmojiEntry[];
}

export function normalizeEmojiSearch(text: string): string {
  return text.toLowerCase().replace(/[_:-]/g, " ");
}

const TONE_MODIFIERS = ["1F3FB", "1F3FC", "1F3FD", "1F3FE", "1F3FF"];

/** The tone (1 to 5) of a variant whose modifiers are all the same tone, else 0. */
function variantTone(hexcode: string): number {
  const found = hexcode.split("-").filter((part) => TONE_MODIFIERS.includes(part));
  if (found.length === 0 || found.some((part) => part !== found[0])) return 0;
  return TONE_MODIFIERS.indexOf(found[0]) + 1;
}

function shortcodeList(value: string | string[] | undefined): string[] {
  return value === undefined ? [] : Array.isArray(value) ? value : [value];
}

export function buildEmojiCatalogue(
  data: readonly Emoji[],
  shortcodeSets: readonly ShortcodesDataset[],
  drawable: (emoji: string) => boolean = () => true,
): EmojiCatalogue {
  const entries: EmojiEntry[] = [];
  for (const item of data) {
    const category = item.group === undefined ? undefined : GROUP_CATEGORY[item.group];
    if (!category || !item.emoji || !drawable(item.emoji)) continue;
    const shortcodes = [...new Set(shortcodeSets.flatMap((set) => shortcodeList(set[item.hexcode])))];
    let tones: string[] | undefined;
    if (item.skins?.length) {
      const byTone: string[] = [];
      for (const skin of item.skins) {
        const tone = variantTone(skin.hexcode);
        if (tone > 0 && !byTone[tone - 1]) byTone[tone - 1] = skin.emoji;
      }
      if (byTone.filter(Boolean).length === 5) tones = byTone;
    }
    const search = normalizeEmojiSearch([item.label, ...(item.tags ?? []), ...shortcodes].join(" "));
    entries.push({ emoji: item.emoji, label: item.label, category, order: item.order ?? 0, shortcodes, search, tones });
  }
  entries.sort((a, b) => a.order - b.order);
  return { entries };
}

let loading: Promise<EmojiCatalogue> | null = null;

/** Loads the catalogue once per page; a failed load is tried again on the next call. */
export function loadEmojiCatalogue(): Promise<EmojiCatalogue> {
  loading ??= Promise.all([
    import("emojibase-data/en/data.json"),
    import("emojibase-data/en/shortcodes/emojibase.json"),
    import("emojibase-data/en/shortcodes/github.json"),
  ])
    .then(([data, emojibase, github]) =>
      buildEmojiCatalogue(data.default as Emoji[], [emojibase.default as ShortcodesDataset, github.default as ShortcodesDataset], isEmojiDrawable),
    )
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

/** The emoji in a skin tone (0 is the default yellow). */
export function emojiInTone(entry: EmojiEntry, tone: number): string {
  return tone >= 1 && tone <= 5 && entry.tones ? (entry.tones[tone - 1] ?? entry.emoji) : entry.emoji;
}

/** The emoji matching every word of the query, best first. */
export function searchEmoji(catalogue: EmojiCatalogue, query: string): EmojiEntry[] {
  const whole = normalizeEmojiSearch(query).trim().replace(/\s+/g, " ");
  const words = whole.split(" ").filter(Boolean);
  if (words.length === 0) return [];
  const ranked: { entry: EmojiEntry; rank: number }[] = [];
  for (const entry of catalogue.entries) {
    if (!words.every((word) => entry.search.includes(word))) continue;
    const label = normalizeEmojiSearch(entry.label);
    const rank = label.startsWith(whole) ? 0 : label.includes(` ${whole}`) ? 1 : 2;
    ranked.push({ entry, rank });
  }
  // The catalogue is in emoji order already and sort is stable.
  return ranked.sort((a, b) => a.rank - b.rank).map((r) => r.entry);
}

export interface ShortcodeSuggestion {
  emoji: string;
  label: string;
  shortcode: string;
}

/** Emoji for a typed shortcode such as ":thumbs" (editor completion). */
export function suggestShortcodes(
  catalogue: EmojiCatalogue,
  text: string,
  options: { limit?: number; tone?: number } = {},
): ShortcodeSuggestion[] {
  const limit = options.limit ?? 8;
  const query = text.toLowerCase().trim().replace(/^:/, "").replace(/\s+/g, "_");
  if (query === "") return [];
  const parts = query.split(/[_-]/).filter(Boolean);
  const found: { entry: EmojiEntry; rank: number; shortcode: string }[] = [];
  for (const entry of catalogue.entries) {
    if (entry.shortcodes.includes(query)) {
      found.push({ entry, rank: 0, shortcode: query });
      continue;
    }
    const starting = entry.shortcodes.filter((s) => s.startsWith(query)).sort((a, b) => a.length - b.length);
    if (starting.length > 0) {
      found.push({ entry, rank: 1, shortcode: starting[0] });
      continue;
    }
    if (parts.length > 0 && parts.every((p) => entry.search.includes(p))) {
      found.push({ entry, rank: 2, shortcode: entry.shortcodes[0] ?? query });
    }
  }
  found.sort((a, b) => a.rank - b.rank || (a.rank === 1 ? a.shortcode.length - b.shortcode.length : 0) || a.entry.order - b.entry.order);
  return found.slice(0, limit).map(({ entry, shortcode }) => ({
    emoji: emojiInTone(entry, options.tone ?? 0),
    label: entry.label,
    shortcode,
  }));
}
