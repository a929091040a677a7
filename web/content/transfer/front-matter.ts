// The YAML front matter of Markdown files: the flat subset of keys with
// text, number, boolean and list values that notes apps write.

export type FrontMatterScalar = string | number | boolean | null;
export type FrontMatterValue = FrontMatterScalar | FrontMatterScalar[];
export type FrontMatterData = Record<string, FrontMatterValue>;

const KEYWORDS = new Set(["true", "false", "yes", "no", "on", "off", "null", "~", ".inf", "-.inf", "+.inf", ".nan"]);
const BARE_KEY = /^[A-Za-z0-9_.-]+$/;
const NEEDS_QUOTES = /[:#"'[\]{},&*!|>%@`?\n\r\t\\]/;
// Decimal, exponent, hexadecimal, octal and binary forms, with YAML 1.1's digit separators.
const NUMBER_LIKE = /^[-+]?(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][-+]?\d+)?$|^[-+]?0[xXoObB][0-9a-fA-F_]+$/;
const FORBIDDEN_KEYS = new Set(["__proto__", "constructor", "prototype"]);

function isKeyword(text: string): boolean {
  return KEYWORDS.has(text.toLowerCase());
}

function quote(text: string): string {
  const escaped = text
    .replace(/\\/g, "\\\\")
    .replace(/"/g, '\\"')
    .replace(/\n/g, "\\n")
    .replace(/\r/g, "\\r")
    .replace(/\t/g, "\\t");
  return `"${escaped}"`;
}

function writeText(text: string): string {
  const plain =
    text !== "" &&
    text.trim() === text &&
    !NEEDS_QUOTES.test(text) &&
    !text.startsWith("-") &&
    !isKeyword(text) &&
    !NUMBER_LIKE.test(text);
  return plain ? text : quote(text);
}

function writeScalar(value: Exclude<FrontMatterScalar, null>): string {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : writeText(String(value));
  return writeText(value);
}

function writeKey(key: string): string {
  return BARE_KEY.test(key) && !isKeyword(key) ? key : quote(key);
}

/** The front matter block for these keys in their order, or "" when none has a value. */
export function writeFrontMatter(data: Readonly<Record<string, FrontMatterValue | undefined>>): string {
  const lines: string[] = [];
  for (const [key, value] of Object.entries(data)) {
    if (value === null || value === undefined) continue;
    if (Array.isArray(value)) {
      const items = value.filter((v): v is Exclude<FrontMatterScalar, null> => v !== null && v !== undefined);
      if (items.length === 0) lines.push(`${writeKey(key)}: []`);
      else lines.push(`${writeKey(key)}:`, ...items.map((item) => `  - ${writeScalar(item)}`));
    } else {
      lines.push(`${writeKey(key)}: ${writeScalar(value)}`);
    }
  }
  return lines.length === 0 ? "" : `---\n${lines.join("\n")}\n---\n`;
}

// Reading.

const DECIMAL = /^[-+]?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][-+]?\d+)?$|^[-+]?(?:0|[1-9]\d*)?\.\d+(?:[eE][-+]?\d+)?$/;

function unescapeDouble(body: string): string {
  return body.replace(/\\(u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|.)/g, (_, e: string) => {
    switch (e[0]) {
      case "n":
        return "\n";
      case "r":
        return "\r";
      case "t":
        return "\t";
      case "0":
        return "\0";
      case "u":
      case "x":
        return e.length > 1 ? String.fromCharCode(parseInt(e.slice(1), 16)) : e;
      default:
        return e;
    }
  });
}

/** Where a quoted text starting at `start` ends (the index of its closing quote), or -1. */
function closingQuote(text: string, start: number): number {
  const q = text[start];
  for (let i = start + 1; i < text.length; i++) {
    if (q === '"' && text[i] === "\\") i++;
    else if (text[i] === q) {
      if (q === "'" && text[i + 1] === "'") i++;
      else return i;
    }
  }
  return -1;
}

function readQuoted(text: string): string | null {
  const end = closingQuote(text, 0);
  if (end < 0) return null;
  const body = text.slice(1, end);
  return text[0] === '"' ? unescapeDouble(body) : body.replace(/''/g, "'");
}

function readScalar(raw: string): FrontMatterScalar {
  const text = raw.trim();
  if (text.startsWith('"') || text.startsWith("'")) {
    const quoted = readQuoted(text);
    if (quoted !== null) return quoted;
  }
  const hash = text.search(/\s#/);
  const plain = (hash >= 0 ? text.slice(0, hash) : text.startsWith("#") ? "" : text).trim();
  const lower = plain.toLowerCase();
  if (lower === "true") return true;
  if (lower === "false") return false;
  if (lower === "null" || plain === "~") return null;
  if (plain === "") return null;
  if (DECIMAL.test(plain)) {
    const n = Number(plain);
    // Digits past what a number can hold stay text, so nothing is lost.
    if (Number.isFinite(n) && (!/^[-+]?\d+$/.test(plain) || Number.isSafeInteger(n))) return n;
  }
  return plain;
}

function splitFlow(body: string): string[] {
  const items: string[] = [];
  let at = 0;
  let start = 0;
  while (at < body.length) {
    const c = body[at];
    if ((c === '"' || c === "'") && body.slice(start, at).trim() === "") {
      const end = closingQuote(body, at);
      at = end < 0 ? body.length : end + 1;
      continue;
    }
    if (c === ",") {
      items.push(body.slice(start, at));
      start = at + 1;
    }
    at++;
  }
  items.push(body.slice(start));
  return items.map((s) => s.trim()).filter((s) => s !== "");
}

function readValue(raw: string): FrontMatterValue {
  const text = raw.trim();
  if (text.startsWith("[")) {
    const close = text.lastIndexOf("]");
    if (close > 0) return splitFlow(text.slice(1, close)).map(readScalar);
  }
  return readScalar(text);
}

function readKey(line: string): { key: string; rest: string } | null {
  if (line.startsWith('"') || line.startsWith("'")) {
    const end = closingQuote(line, 0);
    if (end < 0) return null;
    const after = line.slice(end + 1);
    const colon = after.match(/^\s*:(?=\s|$)/);
    if (!colon) return null;
    return { key: readQuoted(line.slice(0, end + 1)) ?? "", rest: after.slice(colon[0].length) };
  }
  // The key runs to the first colon, which must end the line or be followed
  // by white space; found by scanning, as a pattern would backtrack over long
  // runs of spaces.
  const colon = line.indexOf(":");
  if (colon <= 0) return null;
  const next = line.charAt(colon + 1);
  if (next !== "" && !isSpace(next)) return null;
  let keyEnd = colon;
  while (keyEnd > 1 && isSpace(line.charAt(keyEnd - 1))) keyEnd--;
  return { key: line.slice(0, keyEnd), rest: line.slice(next === "" ? colon + 1 : colon + 2) };
}

function isSpace(c: string): boolean {
  return /\s/.test(c);
}

export interface FrontMatterResult {
  /** The keys read; empty when the text has no front matter. */
  data: FrontMatterData;
  /** The text after the block (the whole text when there is none). */
  body: string;
  hasFrontMatter: boolean;
}

/** Splits a Markdown text into its front matter and its body. */
export function readFrontMatter(text: string): FrontMatterResult {
  const src = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const none: FrontMatterResult = { data: {}, body: src, hasFrontMatter: false };
  const first = /^---[ \t]*(\r\n|\n|$)/.exec(src);
  if (!first) return none;
  const lines: string[] = [];
  let at = first[0].length;
  let closed = false;
  while (at <= src.length) {
    const nl = src.indexOf("\n", at);
    const end = nl < 0 ? src.length : nl;
    const line = src.slice(at, end).replace(/\r$/, "");
    at = nl < 0 ? src.length + 1 : nl + 1;
    if (/^(---|\.\.\.)[ \t]*$/.test(line)) {
      closed = true;
      break;
    }
    lines.push(line);
    if (nl < 0) break;
  }
  if (!closed) return none;
  const body = at > src.length ? "" : src.slice(at);

  const data: FrontMatterData = {};
  let listKey: string | null = null;
  for (const line of lines) {
    if (line.trim() === "" || line.trimStart().startsWith("#")) continue;
    if (listKey !== null) {
      const item = /^\s*-(?:\s+(.*))?$/s.exec(line); // "s": items may hold U+2028 and U+2029
      if (item) {
        const value = readScalar(item[1] ?? "");
        const list = data[listKey];
        if (Array.isArray(list)) list.push(value);
        else data[listKey] = [value];
        continue;
      }
    }
    listKey = null;
    if (/^\s/.test(line)) continue; // nested structures are not part of the subset
    const entry = readKey(line);
    if (!entry) continue;
    const key = entry.key.trim();
    if (FORBIDDEN_KEYS.has(key)) continue;
    if (entry.rest.trim() === "" || entry.rest.trim().startsWith("#")) {
      data[key] = null;
      listKey = key;
    } else {
      data[key] = readValue(entry.rest);
    }
  }
  return { data, body, hasFrontMatter: true };
}
