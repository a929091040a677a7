// Collaborator colours and initials, the same on every device.

export const PRESENCE_COLOR_COUNT = 8;

/** The 32-bit FNV-1a hash of a text over its UTF-16 code units, unsigned. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619);
  }
  return hash >>> 0;
}

/** 1 to 8: which presence colour a user has. */
export function presenceColorIndex(userId: string): number {
  return (fnv1a32(userId) % PRESENCE_COLOR_COUNT) + 1;
}

/** The CSS colour of a user, following the theme. */
export function presenceColor(userId: string): string {
  return `var(--presence-${presenceColorIndex(userId)})`;
}

/** "?" for an empty name; else the first letters of the first and the last word, in upper case. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  const first = Array.from(words[0])[0] ?? "";
  const last = words.length > 1 ? (Array.from(words[words.length - 1])[0] ?? "") : "";
  return (first + last).toUpperCase();
}
