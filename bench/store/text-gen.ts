// Deterministic prose for the benchmarks' workspaces: a vocabulary of 3,000
// made-up words drawn with Zipf-like frequency (the first word is in most
// sentences, as "the" is in prose).

const SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "di", "pa", "fe", "gu", "ha", "zo", "bi", "ce", "ar", "en", "ost", "ul"];

/** Deterministic numbers in 0..1. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
}

/** 3,000 distinct words; the one at index i is drawn with weight 1 / (i + 1). */
export function vocabulary(): string[] {
  const r = random(7);
  const words = new Set<string>();
  while (words.size < 3000) {
    const n = 2 + Math.floor(r() * 3);
    words.add(Array.from({ length: n }, () => SYLLABLES[Math.floor(r() * SYLLABLES.length)]).join(""));
  }
  return [...words];
}

export function textMaker(words: string[], seed: number): (n: number) => string {
  const cumulative: number[] = [];
  let total = 0;
  words.forEach((_, i) => cumulative.push((total += 1 / (i + 1))));
  const r = random(seed);
  const draw = () => {
    const x = r() * total;
    let lo = 0;
    let hi = cumulative.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (cumulative[mid] < x) lo = mid + 1;
      else hi = mid;
    }
    return words[lo];
  };
  return (n) => Array.from({ length: n }, draw).join(" ");
}
