// What pasted text looks like: a single web address, Markdown, or a
// tab-separated table.

/** An http or https address without white space that parses, else null. */
export function singleWebAddress(text: string): string | null {
  const t = text.trim();
  if (t === "" || /\s/.test(t) || !/^https?:\/\//i.test(t)) return null;
  try {
    new URL(t);
    return t;
  } catch {
    return null;
  }
}

const MARKDOWN_LINES = [
  /^ {0,3}#{1,6}\s+\S/, // heading
  /^\s*[-*+]\s+\S/, // bullet
  /^\s*\d{1,9}[.)]\s+\S/, // ordered item
  /^ {0,3}(```|~~~)/, // code fence
  /^ {0,3}>\s?\S/, // quote
  /^ {0,3}\$\$/, // equation
  /^\s*\|.+\|\s*$/, // table row
  /^ {0,3}([-*_])(\s*\1){2,}\s*$/, // thematic break
];

const MARKDOWN_INLINE = [
  /\*\*[^*\n]+\*\*/, // bold
  /\b__[^_\n]+__\b/, // bold with underscores
  /~~[^~\n]+~~/, // strike
  /`[^`\n]+`/, // inline code
  /!?\[[^\]\n]*\]\((https?:\/\/|\/|#|mailto:)[^)\s]*\)/i, // link or image
];

export function looksLikeMarkdown(text: string): boolean {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  if (lines.some((line) => MARKDOWN_LINES.some((re) => re.test(line)))) return true;
  return MARKDOWN_INLINE.some((re) => re.test(text));
}

/** A quoted cell from `at` (on its opening quote): its value and the index after the closing quote. */
function readQuoted(text: string, at: number): { value: string; end: number } | null {
  let value = "";
  for (let j = at + 1; j < text.length; j++) {
    if (text[j] !== '"') {
      value += text[j];
      continue;
    }
    if (text[j + 1] === '"') {
      value += '"';
      j++;
      continue;
    }
    return { value, end: j + 1 };
  }
  return null;
}

/** Splits a tab-separated text into rows of cells, reading quoted cells as spreadsheets write them. */
function splitCells(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let i = 0;
  for (;;) {
    let value: string | null = null;
    if (text[i] === '"') {
      const quoted = readQuoted(text, i);
      // The closing quote must end the cell, else the cell is taken literally.
      if (quoted && (quoted.end === text.length || text[quoted.end] === "\t" || text[quoted.end] === "\n")) {
        value = quoted.value;
        i = quoted.end;
      }
    }
    if (value === null) {
      let j = i;
      while (j < text.length && text[j] !== "\t" && text[j] !== "\n") j++;
      value = text.slice(i, j);
      i = j;
    }
    row.push(value);
    if (i >= text.length) {
      rows.push(row);
      return rows;
    }
    if (text[i] === "\n") {
      rows.push(row);
      row = [];
    }
    i++;
  }
}

/** The rows of a tab-separated table, padded to the widest row, or null when the text is not one. */
export function parseTabSeparated(text: string, inTable = false): string[][] | null {
  if (!text.includes("\t")) return null;
  const normalised = text.replace(/\r\n?/g, "\n").replace(/\n+$/, "");
  const rows = splitCells(normalised);
  if (rows.length < (inTable ? 1 : 2)) return null;
  if (rows.some((r) => r.length < 2)) return null;
  if (rows.every((r) => r[0] === "")) return null;
  const width = Math.max(...rows.map((r) => r.length));
  return rows.map((r) => [...r, ...Array<string>(width - r.length).fill("")]);
}
