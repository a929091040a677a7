// The emoji at the start of a text.
const LEADING_EMOJI =
  /^(?:[\u{1F1E6}-\u{1F1FF}]{2}|[#*0-9]\uFE0F?\u20E3|\p{Extended_Pictographic}(?:\uFE0F|\p{Emoji_Modifier})*(?:\u200D\p{Extended_Pictographic}(?:\uFE0F|\p{Emoji_Modifier})*)*)/u;

/** The leading emoji and the rest of the text without the white space after it. */
export function splitLeadingEmoji(text: string): { emoji: string; rest: string } | null {
  const m = LEADING_EMOJI.exec(text);
  if (!m) return null;
  return { emoji: m[0], rest: text.slice(m[0].length).replace(/^[ \t]+/, "") };
}
