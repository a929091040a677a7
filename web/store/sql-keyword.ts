// The leading keyword of an SQL text, which decides how the link treats a
// statement inside or outside a write transaction.

const MAX_KEYWORD = 16;

function isSpace(c: number): boolean {
  return c === 0x20 || (c >= 0x09 && c <= 0x0d);
}

function isLetter(c: number): boolean {
  return (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
}

/**
 * Skips white space, "--" line comments and "/* *\/" block comments, then
 * returns the run of ASCII letters there (at most 16) in lower case, or ""
 * when there is none or a comment never ends.
 */
export function leadingKeyword(sql: string): string {
  let i = 0;
  const n = sql.length;
  for (;;) {
    while (i < n && isSpace(sql.charCodeAt(i))) i++;
    if (sql.startsWith("--", i)) {
      const end = sql.indexOf("\n", i + 2);
      if (end < 0) return "";
      i = end + 1;
    } else if (sql.startsWith("/*", i)) {
      const end = sql.indexOf("*/", i + 2);
      if (end < 0) return "";
      i = end + 2;
    } else {
      break;
    }
  }
  let end = i;
  while (end < n && end - i < MAX_KEYWORD && isLetter(sql.charCodeAt(end))) end++;
  return sql.slice(i, end).toLowerCase();
}
