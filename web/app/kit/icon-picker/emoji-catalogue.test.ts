import { describe, expect, it } from "vitest";
import type { Emoji, ShortcodesDataset } from "emojibase";
import { buildEmojiCatalogue, emojiInTone, searchEmoji, suggestShortcodes } from "./emoji-catalogue";

const tones = ["1F3FB", "1F3FC", "1F3FD", "1F3FE", "1F3FF"];
function emoji(hexcode: string, label: string, order: number, group: number, tags: string[] = [], withSkins = false): Emoji {
  const char = String.fromCodePoint(parseInt(hexcode, 16));
  return {
    hexcode,
    label,
    order,
    group,
    tags,
    emoji: char,
    text: "",
    type: 1,
    version: 1,
    skins: withSkins
      ? tones.map((t, i) => ({ hexcode: `${hexcode}-${t}`, label: `${label}: tone`, emoji: char + String.fromCodePoint(0x1f3fb + i), order: order + i + 1, group, text: "", type: 1, version: 1, tone: i + 1 }) as Emoji)
      : undefined,
  } as Emoji;
}

const data: Emoji[] = [
  emoji("1F44D", "thumbs up", 10, 1, ["+1", "hand", "like"], true),
  emoji("1F600", "grinning face", 1, 0, ["face", "grin"]),
  emoji("1F638", "grinning cat with smiling eyes", 20, 0, ["cat", "face"]),
  emoji("1F431", "cat face", 30, 3, ["cat", "pet"]),
  emoji("1F408", "cat", 31, 3, ["pet"]),
  emoji("1F3FB", "light skin tone", 40, 2, ["skin"]),
  emoji("1F1E6", "regional indicator A", 50, undefined as unknown as number),
];
const shortcodes: ShortcodesDataset[] = [{ "1F44D": ["thumbsup", "+1"], "1F600": "grinning", "1F431": "cat_face", "1F408": ["cat", "cat2"] }, { "1F44D": "thumbs_up" }];
const catalogue = buildEmojiCatalogue(data, shortcodes);

describe("emoji catalogue", () => {
  it("keeps catalogue order, maps groups to categories and drops components and ungrouped emoji", () => {
    expect(catalogue.entries.map((e) => [e.label, e.category])).toEqual([
      ["grinning face", "People"],
      ["thumbs up", "People"],
      ["grinning cat with smiling eyes", "People"],
      ["cat face", "Nature"],
      ["cat", "Nature"],
    ]);
  });

  it("leaves out emoji the system cannot draw", () => {
    const only = buildEmojiCatalogue(data, shortcodes, (e) => e !== "😀");
    expect(only.entries.some((e) => e.label === "grinning face")).toBe(false);
  });

  it("gives skin tone variants", () => {
    const thumbs = catalogue.entries.find((e) => e.label === "thumbs up")!;
    expect(emojiInTone(thumbs, 0)).toBe("👍");
    expect(emojiInTone(thumbs, 3)).toBe("👍🏽");
    expect(emojiInTone(catalogue.entries[0], 3)).toBe("😀");
  });

  it("ranks matches: label start, then a word of the label, then the rest", () => {
    expect(searchEmoji(catalogue, "cat").map((e) => e.label)).toEqual(["cat face", "cat", "grinning cat with smiling eyes"]);
    expect(searchEmoji(catalogue, "grinning cat").map((e) => e.label)).toEqual(["grinning cat with smiling eyes"]);
    expect(searchEmoji(catalogue, "THUMBS_UP").map((e) => e.label)).toEqual(["thumbs up"]);
    expect(searchEmoji(catalogue, "face pet").map((e) => e.label)).toEqual(["cat face"]);
    expect(searchEmoji(catalogue, "zzz")).toEqual([]);
  });

  it("suggests shortcodes: exact, then prefix by length, then words", () => {
    expect(suggestShortcodes(catalogue, ":cat")).toEqual([
      { emoji: "🐈", label: "cat", shortcode: "cat" },
      { emoji: "🐱", label: "cat face", shortcode: "cat_face" },
      { emoji: "😸", label: "grinning cat with smiling eyes", shortcode: "cat" },
    ]);
    expect(suggestShortcodes(catalogue, "thumbs", { tone: 5 })).toEqual([{ emoji: "👍🏿", label: "thumbs up", shortcode: "thumbsup" }]);
    expect(suggestShortcodes(catalogue, "cat", { limit: 1 })).toHaveLength(1);
    expect(suggestShortcodes(catalogue, "  ")).toEqual([]);
  });

  it("loads the real catalogue with shortcodes", async () => {
    const { loadEmojiCatalogue } = await import("./emoji-catalogue");
    const real = await loadEmojiCatalogue();
    expect(real.entries.length).toBeGreaterThan(1500);
    expect(suggestShortcodes(real, "+1")[0]?.emoji.replace(/\uFE0F/g, "")).toBe("👍");
  });
});
