// Passphrase rule and the strength meter's score and labels.

export const PASSPHRASE_MIN_LENGTH = 12;
export const PASSPHRASE_TOO_SHORT = "Use at least 12 characters.";

export type Strength = 0 | 1 | 2 | 3 | 4;
export const STRENGTH_LABELS = ["Too short", "Weak", "Fair", "Good", "Strong"] as const;

/** Length in characters (code points), so an emoji counts once. */
const length = (text: string): number => [...text].length;

/** The rule's message when the passphrase breaks it, else null. */
export function passphraseProblem(passphrase: string): string | null {
  return length(passphrase) < PASSPHRASE_MIN_LENGTH ? PASSPHRASE_TOO_SHORT : null;
}

function classCount(text: string): number {
  let lower = false;
  let upper = false;
  let digit = false;
  let other = false;
  for (const ch of text) {
    if (/\p{Ll}/u.test(ch)) lower = true;
    else if (/\p{Lu}/u.test(ch)) upper = true;
    else if (/[0-9]/.test(ch)) digit = true;
    else other = true;
  }
  return Number(lower) + Number(upper) + Number(digit) + Number(other);
}

export function passphraseStrength(passphrase: string): Strength {
  const n = length(passphrase);
  if (n < PASSPHRASE_MIN_LENGTH) return 0;
  const mixed = classCount(passphrase) >= 3;
  const words = passphrase.trim().split(/\s+/).length;
  let score = 1;
  if (n >= 16 || mixed) score++;
  if (n >= 20 || (mixed && n >= 14)) score++;
  if (n >= 24 || words >= 4) score++;
  return Math.min(score, 4) as Strength;
}

export const strengthLabel = (strength: Strength): string => STRENGTH_LABELS[strength];
