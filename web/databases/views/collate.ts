// Text comparison for sorting: the viewer's collator (numbers by value, case
// and accents ignored), with a fast path for plain ASCII text in languages
// whose collation orders it the same way.
const collators = new Map<string, Intl.Collator>();

export function collatorFor(locale: string): Intl.Collator {
  let c = collators.get(locale);
  if (!c) {
    try {
      c = new Intl.Collator(locale, { numeric: true, sensitivity: "base" });
    } catch {
      c = new Intl.Collator("en-US", { numeric: true, sensitivity: "base" });
    }
    collators.set(locale, c);
  }
  return c;
}

const FAST_LANGUAGES = new Set(["en", "de", "fr", "id", "it", "nl", "pt"]);

// Character classes: 0 other, 1 space, 2 digit, 3 letter.
const CLASS = new Uint8Array(128);
CLASS[32] = 1;
for (let c = 48; c <= 57; c++) CLASS[c] = 2;
for (let c = 65; c <= 90; c++) CLASS[c] = CLASS[c + 32] = 3;
const cls = (code: number): number => (code < 128 ? CLASS[code] : 0);
const lower = (code: number): number => (code >= 65 && code <= 90 ? code + 32 : code);

const FALLBACK = 2; // not a comparison result: the collator must decide

function fast(a: string, b: string): number {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const ca = a.charCodeAt(i);
    const cb = b.charCodeAt(j);
    const ka = cls(ca);
    const kb = cls(cb);
    if (ka === 0 || kb === 0) return FALLBACK;
    if (ka === 2 && kb === 2) {
      // Digit runs compare by value.
      let si = i;
      while (si < a.length && a.charCodeAt(si) === 48) si++;
      let sj = j;
      while (sj < b.length && b.charCodeAt(sj) === 48) sj++;
      let ei = si;
      while (ei < a.length && cls(a.charCodeAt(ei)) === 2) ei++;
      let ej = sj;
      while (ej < b.length && cls(b.charCodeAt(ej)) === 2) ej++;
      const la = ei - si;
      const lb = ej - sj;
      if (la !== lb) return la < lb ? -1 : 1;
      for (let k = 0; k < la; k++) {
        const d = a.charCodeAt(si + k) - b.charCodeAt(sj + k);
        if (d !== 0) return d < 0 ? -1 : 1;
      }
      i = ei;
      j = ej;
      continue;
    }
    if (ka !== kb) return ka < kb ? -1 : 1;
    const la = lower(ca);
    const lb = lower(cb);
    if (la !== lb) return la < lb ? -1 : 1;
    i++;
    j++;
  }
  if (i === a.length && j === b.length) return 0;
  const longer = i < a.length ? a : b;
  const next = cls(longer.charCodeAt(i < a.length ? i : j));
  if (next === 0) return FALLBACK;
  return i < a.length ? 1 : -1;
}

export type TextCompare = (a: string, b: string) => number;

const compares = new Map<string, TextCompare>();

/** The text comparison for a locale (one per locale, kept). */
export function textCompare(locale: string): TextCompare {
  let f = compares.get(locale);
  if (!f) {
    const collator = collatorFor(locale);
    const coll = collator.compare;
    const lang = locale.split(/[-_]/)[0].toLowerCase();
    f = FAST_LANGUAGES.has(lang)
      ? (a, b) => {
          const r = fast(a, b);
          return r === FALLBACK ? coll(a, b) : r;
        }
      : coll;
    compares.set(locale, f);
  }
  return f;
}

/**
 * A form of a plain ASCII text (letters, digits, spaces) whose plain string
 * order is the fast rule's order: lower-cased, each digit run written as its
 * length and its digits without leading zeros. Null for any other text (and
 * for runs of more than eight digits), which the collator must compare.
 */
export function fastSortKey(text: string): string | null {
  let out = "";
  let i = 0;
  while (i < text.length) {
    const c = text.charCodeAt(i);
    const k = cls(c);
    if (k === 0) return null;
    if (k === 2) {
      let s = i;
      while (s < text.length && text.charCodeAt(s) === 48) s++;
      let e = s;
      while (e < text.length && cls(text.charCodeAt(e)) === 2) e++;
      const len = e - s;
      if (len > 8) return null;
      out += String.fromCharCode(48 + len) + text.slice(s, e);
      i = Math.max(e, s);
      continue;
    }
    out += String.fromCharCode(lower(c));
    i++;
  }
  return out;
}

/** Whether the locale's language sorts plain ASCII text by the fast rule. */
export function hasFastRule(locale: string): boolean {
  return FAST_LANGUAGES.has(locale.split(/[-_]/)[0].toLowerCase());
}
