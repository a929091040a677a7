// Splits an answer's Markdown into blocks and inline pieces for the renderer.

export type Align = "left" | "center" | "right" | null;

export type AnswerBlock =
  | { kind: "code"; lang: string; text: string }
  | { kind: "table"; header: string[]; align: Align[]; rows: string[][] }
  | { kind: "heading"; level: 1 | 2 | 3 | 4; text: string }
  | { kind: "rule" }
  | { kind: "quote"; text: string }
  | { kind: "list"; ordered: boolean; items: { text: string; task?: boolean; checked?: boolean }[] }
  | { kind: "paragraph"; text: string };

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "bold" | "italic" | "strike"; children: Inline[] }
  | { kind: "link"; href: string; children: Inline[] }
  | { kind: "citation"; id: string; title: string };

const FENCE = /^```\s*([\w+#.-]*)\s*$/;
const HEADING = /^(#{1,4})\s+(.*)$/;
const RULE = /^\s*([-*_])(\s*\1){2,}\s*$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+[.)]\s+(.*)$/;
const QUOTE = /^\s*>\s?(.*)$/;
const SEPARATOR_CELL = /^\s*:?-+:?\s*$/;

/** Splits a table row at "|" that is not escaped, in code or inside [[…]]. */
export function splitCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  const cells: string[] = [];
  let cur = "";
  let code = false;
  let brackets = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === "\\" && s[i + 1] === "|") {
      cur += "|";
      i++;
      continue;
    }
    if (c === "`") code = !code;
    if (!code && s.startsWith("[[", i)) brackets++;
    if (!code && s.startsWith("]]", i) && brackets > 0) brackets--;
    if (c === "|" && !code && brackets === 0) {
      cells.push(cur.trim());
      cur = "";
      continue;
    }
    cur += c;
  }
  cells.push(cur.trim());
  return cells;
}

function isSeparator(line: string, width: number): boolean {
  if (!line.includes("-")) return false;
  const cells = splitCells(line);
  return cells.length === width && cells.every((c) => SEPARATOR_CELL.test(c));
}

function alignOf(cell: string): Align {
  const c = cell.trim();
  if (c.startsWith(":") && c.endsWith(":")) return "center";
  if (c.endsWith(":")) return "right";
  if (c.startsWith(":")) return "left";
  return null;
}

export function parseBlocks(markdown: string): AnswerBlock[] {
  const lines = markdown.replace(/\r\n?/g, "\n").split("\n");
  const out: AnswerBlock[] = [];
  let i = 0;
  const startsBlock = (k: number) => {
    const l = lines[k];
    if (FENCE.test(l) || HEADING.test(l) || RULE.test(l) || QUOTE.test(l) || BULLET.test(l) || NUMBERED.test(l)) return true;
    return l.includes("|") && k + 1 < lines.length && isSeparator(lines[k + 1], splitCells(l).length);
  };
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) {
      i++;
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const body: string[] = [];
      i++;
      while (i < lines.length && !/^```\s*$/.test(lines[i])) body.push(lines[i++]);
      i++;
      out.push({ kind: "code", lang: fence[1], text: body.join("\n") });
      continue;
    }
    if (line.includes("|") && i + 1 < lines.length) {
      const header = splitCells(line);
      if (isSeparator(lines[i + 1], header.length)) {
        const align = splitCells(lines[i + 1]).map(alignOf);
        const rows: string[][] = [];
        i += 2;
        while (i < lines.length && lines[i].trim() && lines[i].includes("|")) {
          const cells = splitCells(lines[i++]).slice(0, header.length);
          while (cells.length < header.length) cells.push("");
          rows.push(cells);
        }
        out.push({ kind: "table", header, align, rows });
        continue;
      }
    }
    const heading = HEADING.exec(line);
    if (heading) {
      out.push({ kind: "heading", level: heading[1].length as 1 | 2 | 3 | 4, text: heading[2].trim() });
      i++;
      continue;
    }
    if (RULE.test(line)) {
      out.push({ kind: "rule" });
      i++;
      continue;
    }
    if (QUOTE.test(line)) {
      const body: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i])) body.push(QUOTE.exec(lines[i++])![1]);
      out.push({ kind: "quote", text: body.join("\n") });
      continue;
    }
    if (BULLET.test(line) || NUMBERED.test(line)) {
      const ordered = !BULLET.test(line);
      const re = ordered ? NUMBERED : BULLET;
      const items: { text: string; task?: boolean; checked?: boolean }[] = [];
      while (i < lines.length && re.test(lines[i])) {
        const text = re.exec(lines[i++])![1];
        const task = /^\[( |x|X)\]\s+(.*)$/.exec(text);
        items.push(task ? { text: task[2], task: true, checked: task[1] !== " " } : { text });
      }
      out.push({ kind: "list", ordered, items });
      continue;
    }
    const body: string[] = [line];
    i++;
    while (i < lines.length && lines[i].trim() && !startsBlock(i)) body.push(lines[i++]);
    out.push({ kind: "paragraph", text: body.join("\n") });
  }
  return out;
}

const PAGE_PREFIX = "qv:page:";
const MAX_DEPTH = 4;

export function parseInline(text: string, depth = 0): Inline[] {
  const out: Inline[] = [];
  let plain = "";
  const flush = () => {
    if (plain) out.push({ kind: "text", text: plain });
    plain = "";
  };
  const nested = (s: string): Inline[] => (depth + 1 >= MAX_DEPTH ? [{ kind: "text", text: s }] : parseInline(s, depth + 1));
  let i = 0;
  while (i < text.length) {
    const rest = text.slice(i);
    let m: RegExpExecArray | null;
    if ((m = /^`([^`]+)`/.exec(rest))) {
      flush();
      out.push({ kind: "code", text: m[1] });
    } else if ((m = /^\[\[([^\]|]+)(?:\|([^\]]*))?\]\]/.exec(rest))) {
      flush();
      out.push({ kind: "citation", id: m[1].trim(), title: (m[2] ?? "").trim() });
    } else if ((m = /^\[([^\]]*)\]\(([^)\s]*)\)/.exec(rest))) {
      flush();
      const href = m[2];
      if (href.startsWith(PAGE_PREFIX)) out.push({ kind: "citation", id: href.slice(PAGE_PREFIX.length), title: m[1] });
      else if (/^(https?|mailto):/i.test(href)) out.push({ kind: "link", href, children: nested(m[1]) });
      else out.push(...nested(m[1]));
    } else if ((m = /^(\*\*|__)(.+?)\1/.exec(rest))) {
      flush();
      out.push({ kind: "bold", children: nested(m[2]) });
    } else if ((m = /^~~(.+?)~~/.exec(rest))) {
      flush();
      out.push({ kind: "strike", children: nested(m[1]) });
    } else if ((m = /^\*([^*\s][^*]*?)\*/.exec(rest))) {
      flush();
      out.push({ kind: "italic", children: nested(m[1]) });
    } else {
      plain += text[i];
      i++;
      continue;
    }
    i += m[0].length;
  }
  flush();
  return out;
}
