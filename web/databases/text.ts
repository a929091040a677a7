// Comparison form of texts for search, text filters and option names.

// eslint-disable-next-line no-control-regex
const ASCII = /^[\x00-\x7f]*$/;
const MARKS = /\p{M}+/gu;

/** Lower-cased; outside ASCII also decomposed with combining marks removed. */
export function foldText(text: string): string {
  if (ASCII.test(text)) return text.toLowerCase();
  return text.normalize("NFD").replace(MARKS, "").toLowerCase();
}

/** Line breaks with the white space around them become one space. */
export function joinLines(text: string): string {
  return text.replace(/\s*[\r\n]+\s*/g, " ");
}
